/*
 * Walks the REORDER file by record number and shows each live entry in a scrolling window, copying
 * it to the printer if the operator asked for that. ReorderScreenHeader is meant to run first,
 * since ReorderList draws only the question, the help lines and the window below the heading. The
 * last key read steers the loop: it starts as the answer to the printer question and is tested for
 * Esc after each line.
 */
#include "reports/reorder_list.h"

#include "isam/engine.h"
#include "kit/keys.h"
#include "kit/strings.h"
#include "shell/lock_retry.h"
#include "shell/messages.h"
#include "shell/printer_checks.h"

namespace stockhand {
namespace {

constexpr uint8_t kTitleBarAttr = 0x70;  // black on light grey
constexpr uint8_t kHeadingAttr = 0x0F;   // white on black
constexpr uint8_t kHelpAttr = 3;
constexpr uint8_t kClearedHelpAttr = 15;
constexpr Rect kListWindow{1, 8, 80, 21};
constexpr int kLinesBeforePause = 12;  // eleven lines shown, then the pause
constexpr int kReadPauseMs = 2;

std::string Cut(std::string_view text, size_t width) {
  return std::string(text.substr(0, width));
}

std::string DateText(DayNumber day) {
  CalendarDate d = DateFromDayNumber(day);
  return std::to_string(d.day) + "/" + std::to_string(d.month) + "/" + std::to_string(d.year);
}

// Reads entry `i` of REORDER, repeated while the lock and retry rules ask.
bool ReadEntry(ReportContext& r, int32_t i, ReorderRecord& entry) {
  ReorderBytes bytes{};
  // The record is read at least once, and again for as long as RetryIfLocked asks. Only the state
  // after the last attempt counts; on failure `entry` is left untouched.
  do {
    ReadRecord(r.files.reorder, i, bytes.data(), bytes.size());
    r.shell.console.Delay(kReadPauseMs);
  } while (RetryIfLocked(r.shell, true));
  if (!EngineOk()) return false;
  entry = DecodeReorderRecord(bytes.data());
  return true;
}

// The printer question on row 20: true when the answer was Y. `last_key` receives the answer.
bool AskForPrinter(ReportContext& r, PcKey& last_key) {
  Console& c = r.shell.console;
  ShowBottomLine(r.shell, "Be sure printer is set up and ready before answering `Y`", 1, kHelpAttr);
  // Row 20 lies inside the later list window, so the question is wiped once it is answered.
  c.GotoXY(1, 20);
  c.ClearToEndOfRow();
  c.Write("Send output to PRINTER (Y/N)? ");
  last_key = c.ReadPcKey();
  // A nonzero scan code marks an extended key, which must not pass for a letter. Anything but Y or
  // y, Esc included, means screen only.
  bool to_printer = last_key.scan == 0 && UpCaseCp437(last_key.ch) == 'Y';
  c.GotoXY(1, 20);
  c.ClearToEndOfRow();
  ShowBottomLine(r.shell, "Push the `Esc` key to return to the menu (or stop print)", 1, kHelpAttr);
  if (!to_printer) ShowBottomLine(r.shell, "Push any other key to scroll the display", 2, kHelpAttr);
  return to_printer;
}

void RestoreFullScreen(ReportContext& r) {
  r.shell.console.SetWindow(1, 1, 80, kScreenRows);
  ShowBottomLine(r.shell, "", 1, kClearedHelpAttr);
  ShowBottomLine(r.shell, "", 2, kClearedHelpAttr);
}

}  // namespace

void ReorderScreenHeader(ReportContext& r, int class_no) {
  Console& c = r.shell.console;
  c.ClearScreen();
  // Leaving here also keeps a class above 8 from indexing past the names; a class below 1 gets an
  // empty name instead.
  if (class_no > kClassCount) return;
  std::string name =
      class_no >= 1 ? r.misc.ClassName[static_cast<size_t>(class_no - 1)] : std::string();
  // The limit of 20 includes both blanks, so a name longer than 19 characters is cut and loses the
  // closing blank.
  std::string title = Cut(" " + name + " ", 20);
  c.SetTextAttr(kTitleBarAttr);
  c.GotoXY(1, 1);
  c.ClearToEndOfRow();
  c.Write("                          Reorder Screen for " + title);
  c.SetTextAttr(kHeadingAttr);
  c.GotoXY(1, 6);
  c.Write(" Part Number              Description             Flag Qn.      Date");
}

std::string ReorderLine(const ReorderRecord& entry) {
  std::string line = PadRight(Cut(entry.PartNumber, kPartNumberCapacity), kPartNumberCapacity);
  line += "  ";
  // The padding is added before the cut, so even an empty description fills its 18 columns.
  line += Cut(entry.Description + RepeatChar(' ', 30), 18);
  line += RepeatChar(' ', 11);
  line += Cut(IntToText(entry.ReorderQuantity) + "    ", 4);
  line += RepeatChar(' ', 8);
  line += DateText(entry.DateFlagged);
  return line;
}

void ReorderList(ReportContext& r, int /*mode_value*/) {
  Console& c = r.shell.console;
  PcKey last_key;
  bool to_printer = AskForPrinter(r, last_key);
  c.SetWindow(kListWindow.left, kListWindow.top, kListWindow.right, kListWindow.bottom);
  int lines_shown = 1;
  bool stop = false;
  // Entries start at record 1, so a slot count of 1 means there are none.
  if (RecordSlotCount(r.files.reorder) <= 1) {
    // Positions count from the window's corner: row 6 here is screen row 13.
    c.GotoXY(10, 6);
    c.Write("\a**  NO ITEMS ARE CURRENTLY LISTED FOR REORDER  **");
    c.Delay(3000);
    stop = true;
  }
  for (int32_t i = 1; i < RecordSlotCount(r.files.reorder) && !stop; ++i) {
    ReorderRecord entry;
    if (!ReadEntry(r, i, entry)) {
      PushAnyKey(r.shell, "ERROR in REORDER DATA FILE or LOCK retry exceeded. ABORTING ");
      return;
    }
    // Removed records are passed over before the counter moves, so they never bring a pause
    // forward.
    if (entry.FreeLink != 0) continue;
    std::string line = ReorderLine(entry);
    c.WriteLine(line);
    if (to_printer) r.printer.WriteLine(line);
    CheckPrinterWrite(r.shell, r.printer, kReorderPrinterNotResponding);
    // The counter starts at 1 and rises after each line, so it reaches 12 on the eleventh.
    if (++lines_shown == kLinesBeforePause && !to_printer) {
      lines_shown = 1;
      c.WaitForKey(-1);
    }
    // Picks up the key that ended a pause as well as one pressed while lines are running, which is
    // how Esc stops a print. With no new key, last_key keeps its earlier value.
    if (c.KeyPressed()) last_key = c.ReadPcKey();
    stop = last_key == CharKey(kKeyEsc);
  }
  if (lines_shown < kLinesBeforePause && !to_printer && !stop) c.WaitForKey(-1);
  // Takes the key that ended the final wait, so that it is not left over for the next screen.
  if (c.KeyPressed()) (void)c.ReadPcKey();
  RestoreFullScreen(r);
}

}  // namespace stockhand
