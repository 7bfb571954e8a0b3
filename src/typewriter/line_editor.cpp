// The typewriter's line editor and its margins dialog.
//
// Invariants of the line while it is edited: 0 <= offset <= text length <= line length (Tab pads
// the text with blanks up to the cursor, so the cursor never stands beyond the text).
#include <string>

#include "kit/keys.h"
#include "kit/strings.h"
#include "shell/messages.h"
#include "typewriter/session.h"

namespace stockhand {
namespace {

constexpr uint8_t kPromptAttr = 0x0E;  // yellow
constexpr int kMarginPromptRow = 9;
constexpr int kLastLeftMargin = 70;

// What a key does, besides the command codes of the line editor (1..25 as their control keys).
constexpr int kBell = -1;            // no meaning here
constexpr int kInsertToggle = 200;   // the Insert key
constexpr int kAttributeBase = 200;  // F1..F10 give 201..210

// The key after switching NumLock off, so that the keypad gives cursor keys where the terminal
// lets the program choose.
PcKey ReadTypewriterKey(Console& c) {
  c.NumLockOff();
  return c.ReadPcKey();
}

int CommandOfExtendedKey(uint8_t scan) {
  if (scan >= kScanF1 && scan <= kScanF10) return kAttributeBase + scan - kScanF1 + 1;
  switch (scan) {
    case kScanLeft:
      return 19;
    case kScanRight:
      return 4;
    case kScanHome:
      return 1;
    case kScanDel:
      return 7;
    case kScanIns:
      return kInsertToggle;
    case kScanCtrlHome:
      return kCommandExit;
    default:
      return kBell;
  }
}

// A typed character (32..126) is its own code; control keys map to their commands.
int CommandOfKey(PcKey key) {
  if (key.extended()) return CommandOfExtendedKey(key.scan);
  const uint8_t ch = key.ch;
  if (ch >= 32 && ch <= 126) return ch;
  switch (ch) {
    case 127:
      return kKeyBackspace;
    case kKeyEsc:
      return kCommandExit;
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
    case 12:
    case 13:
    case 16:
    case 17:
    case 19:
    case 20:
    case 25:
      return ch;
    default:
      return kBell;
  }
}

void TypeCharacter(TypewriterSession& s, char ch) {
  const int length = s.setup.line_length;
  if (s.offset >= length) return Beep(s.shell);
  if (!s.insert_mode && s.offset < static_cast<int>(s.text.size())) s.text.erase(s.offset, 1);
  if (static_cast<int>(s.text.size()) >= length) s.text.pop_back();
  s.text.insert(static_cast<size_t>(s.offset), 1, ch);
  ++s.offset;
  DrawField(s);
}

void Tab(TypewriterSession& s) {
  const int length = s.setup.line_length;
  if (s.offset >= length - 2) return;
  do {
    ++s.offset;
    if (s.offset > static_cast<int>(s.text.size())) s.text += ' ';
  } while (!s.setup.tab_stops[s.offset] && s.offset < length - 1);
  DrawField(s);
}

void EraseLine(TypewriterSession& s) {
  s.text.clear();
  s.offset = 0;
  ClearCaretRow(s);
  s.codes.Clear();
  DrawField(s);
}

void SwitchAttribute(TypewriterSession& s, int n) {
  ToggleAttribute(s, n);
  s.c.WriteAt(kTypingRow + 1, s.CursorColumn(), "^", 0x0B);
}

// Carries out one command; false when it ends the line.
bool Perform(TypewriterSession& s, int command) {
  const int text_length = static_cast<int>(s.text.size());
  if (command >= 32 && command <= 126) {
    TypeCharacter(s, static_cast<char>(command));
    return true;
  }
  if (command > kAttributeBase && command <= kAttributeBase + kAttributeCount) {
    SwitchAttribute(s, command - kAttributeBase);
    return true;
  }
  switch (command) {
    case 19:
      s.offset > 0 ? void(--s.offset) : Beep(s.shell);
      break;
    case 4:
      s.offset < text_length ? void(++s.offset) : Beep(s.shell);
      break;
    case 1:
      s.offset = 0;
      break;
    case 6:
      s.offset = text_length;
      break;
    case 7:
      if (s.offset < text_length) {
        s.text.erase(static_cast<size_t>(s.offset), 1);
        DrawField(s);
      }
      break;
    case 8:
      if (s.offset == 0) {
        Beep(s.shell);
        break;
      }
      s.text.erase(static_cast<size_t>(--s.offset), 1);
      DrawField(s);
      break;
    case 25:
      EraseLine(s);
      break;
    case 9:
      Tab(s);
      break;
    case 20:
      s.setup.tab_stops[s.offset] = !s.setup.tab_stops[s.offset];
      DrawTabMarks(s);
      break;
    case 2:
      SetMargins(s);
      break;
    case 3:
      NextHelpLine(s);
      break;
    case 12:
      s.port = s.port == kLpt1 ? kLpt2 : kLpt1;
      ShowPort(s);
      break;
    case 16:
      s.paper_end_alert = !s.paper_end_alert;
      ShowPaperEndAlert(s);
      break;
    case kInsertToggle:
      s.insert_mode = !s.insert_mode;
      ShowInsertMode(s);
      break;
    case kCommandReturn:
    case kCommandExit:
      return false;
    default:
      Beep(s.shell);
  }
  return true;
}

void ShowMarginPrompt(TypewriterSession& s, std::string_view text) {
  s.c.WriteAt(kMarginPromptRow, 1, PadRight(text, kScreenCols), kPromptAttr);
}

void ClearMarginPrompt(TypewriterSession& s) {
  s.c.WriteAt(kMarginPromptRow, 1, RepeatChar(' ', kScreenCols), 0x0B);
}

// Moves a margin with Space and Backspace between `lowest` and `highest` until `accept` (either
// case) or Esc. Returns the column, or 0 for Esc.
int PickMarginColumn(TypewriterSession& s, int start, int lowest, int highest, char accept) {
  int col = start;
  for (;;) {
    s.c.SetCursor(kTypingRow, col);
    const PcKey key = ReadTypewriterKey(s.c);
    if (key.extended()) {
      Beep(s.shell);
    } else if (key.ch == ' ' && col < highest) {
      ++col;
    } else if ((key.ch == kKeyBackspace || key.ch == 127) && col > lowest) {
      --col;
    } else if (UpCaseCp437(key.ch) == static_cast<uint8_t>(accept)) {
      return col;
    } else if (key.ch == kKeyEsc) {
      return 0;
    } else {
      Beep(s.shell);
    }
  }
}

void AcceptMargins(TypewriterSession& s, int left, int right) {
  TypewriterSetup& setup = s.setup;
  ClearMarginPrompt(s);
  setup.line_length = right - left;
  setup.left_margin = left;
  DrawRuler(s);
  s.c.WriteAt(kTypingRow, 1, RepeatChar(' ', kScreenCols), 0x0B);
  DrawField(s);
  setup.tab_stops = {};
  setup.tab_stops[kDefaultTabStop] = true;
}

// The margins the operator picks, or false after Esc.
bool AskMargins(TypewriterSession& s, int& left, int& right) {
  ShowMarginPrompt(s, "Move to left margin with space bar then push `L` or `Esc` to cancel ");
  left = PickMarginColumn(s, 1, 1, kLastLeftMargin, 'L');
  if (left == 0) return false;
  ShowMarginPrompt(s, "Use space bar to move to right margin and push `R` or `Esc` to cancel ");
  right = PickMarginColumn(s, left, left, kScreenCols, 'R');
  return right != 0;
}

}  // namespace

void SetMargins(TypewriterSession& s) {
  TypewriterSetup& setup = s.setup;
  // The line in hand is dropped: its columns would not fit other margins.
  EraseLine(s);
  if (setup.line_length >= 2) setup.tab_stops[setup.line_length - 2] = false;
  int left = 0;
  int right = 0;
  if (AskMargins(s, left, right)) {
    AcceptMargins(s, left, right);
  } else {
    ClearMarginPrompt(s);
  }
  if (setup.line_length >= 2) setup.tab_stops[setup.line_length - 2] = true;
  DrawTabMarks(s);
}

int EditTypeLine(TypewriterSession& s) {
  s.offset = 0;
  DrawField(s);
  DrawStatusLine(s);
  int command = 0;
  do {
    RewriteLineAndColumn(s);
    PlaceCursor(s);
    command = CommandOfKey(ReadTypewriterKey(s.c));
  } while (Perform(s, command));
  s.offset = static_cast<int>(s.text.size());
  BlankFieldTail(s);
  return command;
}

}  // namespace stockhand
