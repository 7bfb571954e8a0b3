#include "typewriter/typewriter.h"

#include <string>

#include "shell/printer_checks.h"
#include "typewriter/session.h"

namespace stockhand {
namespace {

// Sends one control sequence on the session's port; true unless the operator cancelled.
bool SendSequence(TypewriterSession& s, int sequence) {
  bool cancel = false;
  SendToPrinter(s.shell, s.printers, s.setup.params.sequences[sequence].Bytes(), s.port, cancel);
  return !cancel;
}

// Prints the line with its codes and CR LF; false when the operator cancelled part-way.
bool SendTypeLine(TypewriterSession& s, const std::string& line) {
  bool cancel = false;
  for (const std::string& piece : TypeLinePieces(line, s.codes)) {
    SendToPrinter(s.shell, s.printers, piece, s.port, cancel);
    if (cancel) return false;
  }
  return true;
}

void TypeLines(TypewriterSession& s) {
  int ending = 0;
  do {
    s.codes.Clear();
    s.text.clear();
    DrawHistory(s);
    ending = EditTypeLine(s);
    ++s.line_number;
    std::string line = std::string(static_cast<size_t>(s.setup.left_margin - 1), ' ') + s.text;
    if (line.size() > kLineColumns) line.resize(kLineColumns);
    const bool sent = SendTypeLine(s, line);
    ClearCaretRow(s);
    for (int i = 0; i + 1 < kHistoryLines; ++i) s.history[i] = s.history[i + 1];
    s.history[kHistoryLines - 1] = line;
    // A cancelled line also leaves out the paper-end code that follows it.
    if (sent) SendSequence(s, s.paper_end_alert ? kPaperEndOnSequence : kPaperEndOffSequence);
  } while (ending != kCommandExit);
}

// The port's readiness; a port not set up is never ready.
bool PortReady(TypewriterSession& s) {
  PrinterTarget* target = s.printers.port(s.port);
  return target != nullptr && PrinterReady(*target);
}

}  // namespace

void ToggleAttribute(TypewriterSession& s, int n) {
  if (n == kAttributeCount) {
    // 8 lines per inch acts on the paper at once and uses no column slots.
    bool& flag = s.flags[n - 1];
    const int sequence = flag ? AttributeOffSequence(n) : AttributeOnSequence(n);
    if (SendSequence(s, sequence)) flag = !flag;
  } else {
    SwitchAttributeCodes(n, s.CursorColumn(), s.setup.params, s.flags, s.codes);
  }
  for (int label : LabelsOfAttribute(n))
    ShowAttributeLabel(s.shell, s.setup.params, label, s.flags[label - 1]);
}

void RunTypewriter(Shell& shell, TypewriterSetup& setup, Printers& printers) {
  TypewriterSession s(shell, setup, printers);
  DrawTypewriterScreen(s);
  if (!SendSequence(s, kPrinterResetSequence)) return;
  SendSequence(s, kPaperEndOffSequence);
  TypeLines(s);
  if (PortReady(s)) SendSequence(s, kPrinterResetSequence);
  s.c.TextColor(15);
  s.c.ClearScreen();
}

}  // namespace stockhand
