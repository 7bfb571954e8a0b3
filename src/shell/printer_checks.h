// The printer as the operator meets it: the checks after printed lines and the port routines of
// the typewriter.
//
// Receipts and lists write to the printer stream (kit/printer_stream.h) and call
// CheckPrinterWrite after each line: when the printer refused anything since the last check,
// the operator sees the message on row 25 with the repeating call of PushAnyKey, fixes the
// printer, presses a key, and printing goes on with the next line (what was lost is not sent
// again). PrintSpaces indents and checks in the same way.
//
// The typewriter talks to a port (kLpt1 or kLpt2) directly: PrinterReady asks for its status
// byte, CheckPrinter waits with the STOP message on rows 10 and 11 until the printer is ready or
// the operator gives up with Esc, SendToPrinter sends a text once the printer is ready.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/printer.h"
#include "kit/printer_stream.h"
#include "kit/printers.h"
#include "shell/shell.h"

namespace stockhand {

// The messages callers give CheckPrinterWrite: receipts and the inventory-style printouts, and
// the reorder list.
inline constexpr std::string_view kPrinterNotResponding = "Printer not responding!!! ... ";
inline constexpr std::string_view kReorderPrinterNotResponding =
    "ERROR.. Printer not responding!... ";

// How many status readings PrinterReady takes at most.
inline constexpr int kPrinterReadyReadings = 501;

// Takes the stream's error status; when it was set, PushAnyKey(message). True when it was set.
bool CheckPrinterWrite(Shell& shell, PrinterStream& stream, std::string_view message);

// `n` blanks to the stream (none for n <= 0), then CheckPrinterWrite(kPrinterNotResponding).
void PrintSpaces(Shell& shell, PrinterStream& stream, int16_t n);

// Reads the port's status until it is exactly kPrinterReady, at most kPrinterReadyReadings
// times; true when the last reading was ready.
bool PrinterReady(PrinterTarget& port);

// Returns at once (cancel false) when the port is ready. Otherwise shows, from column 1 of row
// 10 in yellow, the bell, "STOP!!  The printer connected to port ", "LPT1" or "LPT2" blinking,
// " is turned off, out of paper, etc." and on row 11 "Please correct the condition and push
// return or `Esc` to cancel", reads a key, clears both rows and sets the text colour to light
// cyan; Esc sets cancel and returns, any other key asks the printer again.
void CheckPrinter(Shell& shell, Printers& printers, int port, bool& cancel);

// CheckPrinter, then, unless cancelled, the bytes of `text` to the port unchanged. Whether they
// went through is not examined.
void SendToPrinter(Shell& shell, Printers& printers, std::string_view text, int port,
                   bool& cancel);

}  // namespace stockhand
