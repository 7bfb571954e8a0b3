// The printer: where receipts, lists and typewriter lines go.
//
// A PrinterTarget is one printer port (LPT1 or LPT2). It takes bytes and passes them on
// unchanged -- CP437 text, CR LF line ends, printer escape codes, 1Ah -- and it answers a status
// byte in the PC printer service's form. Four kinds exist:
//   - a device (/dev/lp0, /dev/usb/lp0, any path under /dev/): opened when first used and again
//     after a failure; the status comes from the LPGETSTATUS ioctl where the device has it;
//   - a file: appended to, created when missing;
//   - a spooler pipe "|command": the command is started through /bin/sh when the port is first
//     used and kept running with its standard input open for the whole run, so that the program's
//     output streams into it; when it ends (the pipe breaks) the write fails, and the next use
//     starts it again;
//   - FakePrinter (fake_printer.h) for tests: captures bytes, refuses chosen writes, reports any
//     status.
// A write that does not go through within the stall limit (a printer off line, a spooler that
// stopped reading) fails instead of holding the counter. A broken pipe never ends the program
// (SIGPIPE is held back during the write).
//
// The program picks each port's target from a setting (MakePrinterTarget): STOCKHAND_LPT1 and
// STOCKHAND_LPT2, defaulting to the files LPT1.PRN and LPT2.PRN in the data directory; the
// Printers object (printers.h) holds both ports and the printer stream.
//
// Single-threaded: a target is used by the screen that is active.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace stockhand {

// The status byte of the PC printer service: bit 7 not busy, bit 6 acknowledge, bit 5 out of
// paper, bit 4 selected, bit 3 I/O error, bit 0 time-out.
inline constexpr uint8_t kPrinterNotBusy = 0x80;
inline constexpr uint8_t kPrinterAcknowledge = 0x40;
inline constexpr uint8_t kPrinterOutOfPaper = 0x20;
inline constexpr uint8_t kPrinterSelected = 0x10;
inline constexpr uint8_t kPrinterIoError = 0x08;
inline constexpr uint8_t kPrinterTimeOut = 0x01;
// Ready means exactly this: not busy and selected, every other bit clear.
inline constexpr uint8_t kPrinterReady = kPrinterNotBusy | kPrinterSelected;
// A target that cannot be reached at all (the device is missing, the file cannot be opened, the
// command cannot be started).
inline constexpr uint8_t kPrinterUnreachable = kPrinterIoError | kPrinterTimeOut;

// Port numbers as the typewriter counts them.
inline constexpr int kLpt1 = 0;
inline constexpr int kLpt2 = 1;
inline constexpr int kPrinterPortCount = 2;

// How long a write may make no progress before it fails.
inline constexpr int kDefaultPrinterStallMs = 10000;

class PrinterTarget {
 public:
  virtual ~PrinterTarget() = default;
  // Sends every byte of `bytes` at once (nothing is held back for later). Returns 0 when all of
  // them went out, else an error number (errno, or EIO): some of the bytes may have gone out.
  virtual int Write(std::string_view bytes) = 0;
  // The status byte now (kPrinterReady when ready).
  virtual uint8_t Status() = 0;
  // What the target is, for the technician: "file LPT1.PRN", "device /dev/lp0", "pipe lp -d x".
  virtual std::string Describe() const = 0;
};

std::unique_ptr<PrinterTarget> MakeFilePrinter(std::string path);
std::unique_ptr<PrinterTarget> MakeDevicePrinter(std::string path,
                                                 int stall_ms = kDefaultPrinterStallMs);
// `command` runs as /bin/sh -c command in a session of its own, its output and errors going to
// /dev/null, no descriptor of the program but the pipe left open in it.
std::unique_ptr<PrinterTarget> MakePipePrinter(std::string command,
                                               int stall_ms = kDefaultPrinterStallMs);

// The target a setting names: "" -> the file `default_file`; "|command" -> a pipe (blanks after
// the bar are skipped); a path under /dev/ or naming a character device -> a device; any other
// path -> a file.
std::unique_ptr<PrinterTarget> MakePrinterTarget(std::string_view setting,
                                                 const std::string& default_file);

// The service's status byte for the status register a parallel port's LPGETSTATUS gives (busy
// and error lines inverted by the hardware: bits 3 and 6 flip, bits 0 to 2 are not wired).
constexpr uint8_t ParallelPortStatus(uint8_t reg) {
  return static_cast<uint8_t>((reg & 0xF8) ^ (kPrinterAcknowledge | kPrinterIoError));
}
// The same for a USB printer's port-status byte (only paper empty 20h, select 10h and not-error
// 08h are defined; a USB printer is never busy in the parallel sense).
constexpr uint8_t UsbPrinterStatus(uint8_t reg) {
  return static_cast<uint8_t>(kPrinterNotBusy | (reg & (kPrinterOutOfPaper | kPrinterSelected)) |
                              (~reg & kPrinterIoError));
}

}  // namespace stockhand
