// Inside the typewriter: the state of one use and the pieces of its screen and editor.
// (Private to the typewriter folder; typewriter.h is the public face.)
#pragma once

#include <array>
#include <string>

#include "kit/console.h"
#include "kit/printers.h"
#include "shell/shell.h"
#include "typewriter/attributes.h"
#include "typewriter/parameters.h"
#include "typewriter/typewriter.h"

namespace stockhand {

inline constexpr int kHistoryLines = 7;
inline constexpr int kTypingRow = 20;

// Ends of a line (EditTypeLine's result).
inline constexpr int kCommandReturn = 13;
inline constexpr int kCommandExit = 17;

struct TypewriterSession {
  TypewriterSession(Shell& sh, TypewriterSetup& st, Printers& pr)
      : shell(sh), c(sh.console), setup(st), printers(pr) {}

  Shell& shell;
  Console& c;
  TypewriterSetup& setup;
  Printers& printers;

  // For this use.
  int port = kLpt1;
  bool insert_mode = false;
  bool paper_end_alert = false;
  int line_number = 1;
  int help_position = 1;
  AttributeFlags flags{};
  std::array<std::string, kHistoryLines> history;  // oldest first

  // The line being typed: its text, the cursor's offset in it (0 = before the first character;
  // the cursor stands at column left_margin + offset) and its column codes.
  std::string text;
  int offset = 0;
  ColumnCodes codes;

  int CursorColumn() const { return setup.left_margin + offset; }
};

// ---- Screen (screen.cpp) ----
void DrawTypewriterScreen(TypewriterSession& s);
void DrawRuler(TypewriterSession& s);
void DrawTabMarks(TypewriterSession& s);
// The typing line: the text at the left margin, then underscores up to the line length.
void DrawField(TypewriterSession& s);
// The field's own width cleared to blanks after the text (the line is finished).
void BlankFieldTail(TypewriterSession& s);
void DrawHistory(TypewriterSession& s);
void ClearCaretRow(TypewriterSession& s);
void DrawStatusLine(TypewriterSession& s);
void RewriteLineAndColumn(TypewriterSession& s);
void ShowInsertMode(TypewriterSession& s);
void ShowPort(TypewriterSession& s);
void ShowPaperEndAlert(TypewriterSession& s);
void NextHelpLine(TypewriterSession& s);
void PlaceCursor(TypewriterSession& s);

// ---- Editor (line_editor.cpp) ----
// Edits the line on row 20; returns kCommandReturn or kCommandExit.
int EditTypeLine(TypewriterSession& s);
// The ^B dialog.
void SetMargins(TypewriterSession& s);

// ---- Printing (typewriter.cpp) ----
// F1..F10 at the cursor's column.
void ToggleAttribute(TypewriterSession& s, int n);

}  // namespace stockhand
