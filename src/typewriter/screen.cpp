// The typewriter's screen: title, attribute panel, help panel, history, typing line, carets, tab
// marks, ruler and status line.
//
//   row 1        title bar (white on magenta)
//   rows 2-8     attribute panel, columns 1-48: a light red double box split at column 24
//   rows 3-4     "Esc -- Exit" and "^C -- Scroll commands" at column 50
//   rows 5-8     help panel, columns 50-80, black on light grey, scrolling up one line per entry
//   rows 13-19   the last seven printed lines, oldest at the top
//   row 20       the typing line from the left margin, underscores to the line length
//   row 21       a caret under each column where an attribute was switched
//   row 22       "T" over each tab stop
//   rows 23-24   the ruler (light blue) from the left margin
//   row 25       status line in reversed colours
#include <string>
#include <string_view>

#include "kit/strings.h"
#include "shell/messages.h"
#include "typewriter/session.h"

namespace stockhand {
namespace {

constexpr uint8_t kNormalAttr = 0x0B;    // light cyan on black
constexpr uint8_t kReversedAttr = 0x30;  // black on cyan
constexpr uint8_t kFrameAttr = 0x0C;     // light red
constexpr uint8_t kHelpAttr = 0x70;      // black on light grey
constexpr uint8_t kRulerAttr = 0x09;     // light blue

constexpr std::string_view kTitle = "Typewriter Emulator Function   Ver. 2.00";
constexpr std::string_view kRulerDigits =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
constexpr std::string_view kRulerTens =
    "       10|       20|       30|       40|       50|       60|       70|       80|";

constexpr int kStatusRow = 25;
constexpr int kHistoryTop = 13;
constexpr int kCaretRow = 21;
constexpr int kTabRow = 22;
constexpr Rect kHelpPanel{50, 5, 80, 8};

struct HelpEntry {
  std::string_view first;
  std::string_view second;  // empty for one-line entries
};
constexpr std::string_view kAtCursor = "        at cursor position";
constexpr HelpEntry kHelpEntries[] = {
    {" ^S or Left Arrow -Move left", {}},
    {" ^D or Right Arrow -Move right", {}},
    {" ^G -Delete right character", {}},
    {" ^H or Backspace -Del lft chr", {}},
    {" ^F -Move to end of line", {}},
    {" ^A -Move to beginning of line", {}},
    {" ^Y -Delete line", {}},
    {" ^T -Sets/Release Tab stops", {}},
    {" ^B -Change margins", {}},
    {" ^P -Turn On/Off paperend sig", {}},
    {" Insert -(ON) Insert chars", kAtCursor},
    {" Insert -(OFF) overwrite char", kAtCursor},
    {" Tab -Move to next tab stop", {}},
    {" ^L - Change print port", {}},
};
constexpr int kHelpEntryCount = static_cast<int>(std::size(kHelpEntries));

void ClearRowFrom(Console& c, int row, int col) {
  c.WriteAt(row, col, RepeatChar(' ', kScreenCols - col + 1), kNormalAttr);
}

void DrawPanelFrame(Console& c) {
  // CP437 double lines: corners 201 187 200 188, tees 203 202, lines 205 186.
  std::string top(48, static_cast<char>(205));
  std::string bottom = top;
  top[0] = static_cast<char>(201);
  top[23] = static_cast<char>(203);
  top[47] = static_cast<char>(187);
  bottom[0] = static_cast<char>(200);
  bottom[23] = static_cast<char>(202);
  bottom[47] = static_cast<char>(188);
  c.WriteAt(2, 1, top, kFrameAttr);
  c.WriteAt(8, 1, bottom, kFrameAttr);
  const std::string side(1, static_cast<char>(186));
  for (int row = 3; row <= 7; ++row)
    for (int col : {1, 24, 48}) c.WriteAt(row, col, side, kFrameAttr);
}

// Writes one line at the bottom of the help panel and ends it, so the panel scrolls up.
void HelpPanelLine(Console& c, std::string_view text) {
  c.GotoXY(1, kHelpPanel.height());
  c.WriteLine(text);
}

}  // namespace

void DrawRuler(TypewriterSession& s) {
  const int left = s.setup.left_margin;
  const int count = s.setup.line_length + 1;
  ClearRowFrom(s.c, 23, 1);
  ClearRowFrom(s.c, 24, 1);
  s.c.WriteAt(23, left, kRulerDigits.substr(0, count), kRulerAttr);
  s.c.WriteAt(24, left, kRulerTens.substr(0, count), kRulerAttr);
}

void DrawTabMarks(TypewriterSession& s) {
  // The whole row: marks of a former margin must not stay behind.
  ClearRowFrom(s.c, kTabRow, 1);
  std::string marks;
  for (int k = 1; k <= s.setup.line_length && k < kTabStopCount; ++k)
    marks += s.setup.tab_stops[k] ? 'T' : ' ';
  s.c.WriteAt(kTabRow, s.setup.left_margin + 1, marks, kNormalAttr);
}

void DrawField(TypewriterSession& s) {
  s.c.WriteAt(kTypingRow, s.setup.left_margin, PadRight(s.text, s.setup.line_length, '_'),
              kNormalAttr);
}

void BlankFieldTail(TypewriterSession& s) {
  s.c.WriteAt(kTypingRow, s.setup.left_margin, PadRight(s.text, s.setup.line_length, ' '),
              kNormalAttr);
}

void DrawHistory(TypewriterSession& s) {
  for (int i = 0; i < kHistoryLines; ++i) {
    ClearRowFrom(s.c, kHistoryTop + i, 1);
    s.c.WriteAt(kHistoryTop + i, 1, s.history[i], kNormalAttr);
  }
}

void ClearCaretRow(TypewriterSession& s) {
  ClearRowFrom(s.c, kCaretRow, s.setup.left_margin);
}

void DrawStatusLine(TypewriterSession& s) {
  ShowInsertMode(s);
  s.c.WriteAt(kStatusRow, 15, "At line- " + std::to_string(s.line_number), kReversedAttr);
  s.c.WriteAt(kStatusRow, 29, "At column- " + std::to_string(s.CursorColumn()), kReversedAttr);
  s.c.WriteAt(kStatusRow, 47, "Port- ", kReversedAttr);
  ShowPort(s);
  ShowPaperEndAlert(s);
}

void RewriteLineAndColumn(TypewriterSession& s) {
  s.c.WriteAt(kStatusRow, 23, "   ", kReversedAttr);
  s.c.WriteAt(kStatusRow, 39, "   ", kReversedAttr);
  s.c.WriteAt(kStatusRow, 23, std::to_string(s.line_number), kReversedAttr);
  s.c.WriteAt(kStatusRow, 39, std::to_string(s.CursorColumn()), kReversedAttr);
}

void ShowInsertMode(TypewriterSession& s) {
  s.c.WriteAt(kStatusRow, 1, RepeatChar(' ', 11), kReversedAttr);
  s.c.WriteAt(kStatusRow, 1, s.insert_mode ? "Insert ON" : "Insert OFF", kReversedAttr);
}

void ShowPort(TypewriterSession& s) {
  s.c.WriteAt(kStatusRow, 53, s.port == kLpt1 ? "LPT1" : "LPT2", kReversedAttr);
}

void ShowPaperEndAlert(TypewriterSession& s) {
  ClearRowFrom(s.c, kStatusRow, 60);
  s.c.WriteAt(kStatusRow, 60, s.paper_end_alert ? "Paperend alert- ON" : "Paperend alert- OFF",
              kReversedAttr);
}

void NextHelpLine(TypewriterSession& s) {
  Console& c = s.c;
  const int row = c.CursorRow();
  const int col = c.CursorCol();
  s.help_position = s.help_position % kHelpEntryCount + 1;
  const HelpEntry& entry = kHelpEntries[s.help_position - 1];
  c.SetWindow(kHelpPanel.left, kHelpPanel.top, kHelpPanel.right, kHelpPanel.bottom);
  c.SetTextAttr(kHelpAttr);
  HelpPanelLine(c, entry.first);
  if (!entry.second.empty()) HelpPanelLine(c, entry.second);
  c.SetWindow(1, 1, kScreenCols, kScreenRows);
  c.SetTextAttr(kNormalAttr);
  c.SetCursor(row, col);
}

void PlaceCursor(TypewriterSession& s) {
  s.c.SetCursor(kTypingRow, s.CursorColumn());
}

void DrawTypewriterScreen(TypewriterSession& s) {
  Console& c = s.c;
  c.SetTextAttr(kNormalAttr);
  c.ClearScreen();
  TitleLine(s.shell, 1, 1, 15, 5, kTitle);
  c.SetTextAttr(kNormalAttr);
  DrawRuler(s);
  DrawPanelFrame(c);
  DrawTabMarks(s);
  for (int n = 1; n <= kAttributeCount; ++n) ShowAttributeLabel(s.shell, s.setup.params, n, false);
  c.WriteAt(3, 50, "Esc -- Exit       ", kNormalAttr);
  c.WriteAt(4, 50, "^C  -- Scroll commands", kNormalAttr);
  c.buffer().Fill(kHelpPanel, Cell{' ', kHelpAttr});
  for (int i = 0; i < 3; ++i) NextHelpLine(s);
}

}  // namespace stockhand
