/*
 * Tells the operator about printer trouble, after the fact for the stream and in advance for a
 * port. Stream writes leave an error status behind that CheckPrinterWrite turns into a message,
 * while CheckPrinter polls the port before SendToPrinter writes to it.
 */
#include "shell/printer_checks.h"

#include <string>

#include "kit/strings.h"
#include "shell/messages.h"

namespace stockhand {
namespace {

constexpr int kYellow = 14;
// Added to a colour it makes the text blink: 14 + 16 gives yellow blinking, attribute 0x8E on the
// screen.
constexpr int kBlink = 16;
constexpr int kLightCyan = 11;
constexpr int kStopRow = 10;

void ShowStopMessage(Console& c, int port) {
  c.TextColor(kYellow);
  c.GotoXY(1, kStopRow);
  c.Write("\a");
  c.Write("STOP!!  The printer connected to port ");
  c.TextColor(kYellow + kBlink);
  // Port numbers count from 0, the names from 1.
  c.Write("LPT" + std::to_string(port + 1));
  c.TextColor(kYellow);
  c.Write(" is turned off, out of paper, etc.");
  c.GotoXY(1, kStopRow + 1);
  c.Write("Please correct the condition and push return or `Esc` to cancel");
}

void ClearStopMessage(Console& c) {
  c.GotoXY(1, kStopRow);
  c.ClearToEndOfRow();
  c.GotoXY(1, kStopRow + 1);
  c.ClearToEndOfRow();
  c.TextColor(kLightCyan);
}

}  // namespace

bool CheckPrinterWrite(Shell& shell, PrinterStream& stream, std::string_view message) {
  // Taking the status also resets it, so a fault is reported once and later writes go through
  // again.
  if (stream.TakeErrorStatus() == 0) return false;
  PushAnyKey(shell, message);
  return true;
}

void PrintSpaces(Shell& shell, PrinterStream& stream, int16_t n) {
  // The check below runs even when nothing is written, so an earlier fault still comes out.
  if (n > 0) stream.Write(RepeatChar(' ', n));
  CheckPrinterWrite(shell, stream, kPrinterNotResponding);
}

bool PrinterReady(PrinterTarget& port) {
  uint8_t status = 0;
  for (int reading = 0; reading < kPrinterReadyReadings; ++reading) {
    status = port.Status();
    if (status == kPrinterReady) break;
  }
  return status == kPrinterReady;
}

void CheckPrinter(Shell& shell, Printers& printers, int port, bool& cancel) {
  Console& c = shell.console;
  cancel = false;
  PrinterTarget* target = printers.port(port);
  // The null test must stand first, as PrinterReady needs a real port. A port without a target
  // counts as not ready, and then only Esc leaves the loop.
  while (target == nullptr || !PrinterReady(*target)) {
    ShowStopMessage(c, port);
    PcKey key = c.ReadPcKey();
    ClearStopMessage(c);
    if (key == CharKey(kKeyEsc)) {
      cancel = true;
      return;
    }
  }
}

void SendToPrinter(Shell& shell, Printers& printers, std::string_view text, int port,
                   bool& cancel) {
  CheckPrinter(shell, printers, port, cancel);
  // Past this line the port is known to exist, because CheckPrinter ends uncancelled only with a
  // target that was ready.
  if (cancel) return;
  (void)printers.port(port)->Write(text);
}

}  // namespace stockhand
