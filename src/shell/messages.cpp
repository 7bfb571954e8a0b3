/*
 * Shows messages to the operator, reads keys and stops the program. FlashMessage and PushAnyKey
 * borrow row 25 through an AlertRow, which puts the row and cursor back when it goes out of scope.
 * The row's copy lies in the Shell's one saved_bottom_row, so code between SaveBottomRow and
 * RestoreBottomRow must not raise an alert.
 */
#include "shell/messages.h"

#include <string>

#include "base/exit_hooks.h"
#include "kit/cp437.h"
#include "kit/strings.h"

namespace stockhand {
namespace {

constexpr int kAlertRow = 25;

// An alert's hold on row 25: remembers the cursor and the row, and puts both back at the end.
class AlertRow {
 public:
  explicit AlertRow(Shell& shell)
      : shell_(shell), row_(shell.console.CursorRow()), col_(shell.console.CursorCol()) {
    // Saved before it is blanked, or the destructor would bring back an empty row.
    SaveBottomRow(shell_);
    BlankAlertRow(shell_.console);
  }
  ~AlertRow() {
    BlankAlertRow(shell_.console);
    RestoreBottomRow(shell_);
    shell_.console.SetCursor(row_, col_);
  }
  // A copy would restore the row and cursor a second time when destroyed.
  AlertRow(const AlertRow&) = delete;
  AlertRow& operator=(const AlertRow&) = delete;

 private:
  static void BlankAlertRow(Console& c) {
    c.WriteAt(kAlertRow, 1, RepeatChar(' ', kScreenCols), kAlertRowAttr);
  }
  Shell& shell_;
  int row_;
  int col_;
};

// Shows `text` on the blank alert row and leaves the text colour white.
void ShowAlertText(Console& c, std::string_view text) {
  c.WriteAt(kAlertRow, 1, text, kAlertTextAttr);
  c.TextColor(15);
}

// Sounds `hz` for at most `ms`; true when a key ended the wait.
bool ToneOrKey(Shell& shell, int hz, int ms) {
  shell.console.Tone(hz);
  WaitOrKey(shell, ms);
  return shell.console.KeyPressed();
}

}  // namespace

void StopProcess(int code, std::string_view message) {
  ExitWithMessage(code, Cp437ToUtf8(message));
}

int BottomLineRow(int line, int screen_rows, AdapterClass adapter) {
  int shift = 0;
  if (screen_rows == 43 || screen_rows == 50) shift = adapter == AdapterClass::kVga ? 25 : 18;
  return 22 + line + shift;
}

void ShowBottomLine(Shell& shell, std::string_view text, int line, uint8_t attr) {
  Console& c = shell.console;
  int row = BottomLineRow(line, c.ScreenRows(), c.adapter());
  c.WriteAt(row, 1, RepeatChar(' ', kScreenCols), attr);
  c.WriteAt(row, 1, text, attr);
}

void SaveBottomRow(Shell& shell) {
  shell.saved_bottom_row = shell.console.SaveRow(kAlertRow);
}

void RestoreBottomRow(Shell& shell) {
  shell.console.RestoreRow(kAlertRow, shell.saved_bottom_row);
}

void FlashMessage(Shell& shell, std::string_view text) {
  Console& c = shell.console;
  AlertRow alert(shell);
  c.Tone(100);
  c.Delay(50);
  c.Tone(500);
  c.Delay(100);
  c.Silence();
  ShowAlertText(c, text);
  // Drops keys typed before the text appeared, which would otherwise end the wait at once.
  FlushKeyboard(shell);
  // The key that ends the wait stays in the keyboard buffer for the next reader.
  for (int waits = 0; waits < kFlashWaits && !c.KeyPressed(); ++waits)
    WaitOrKey(shell, kFlashWaitMs);
}

void PushAnyKey(Shell& shell, std::string_view text) {
  Console& c = shell.console;
  AlertRow alert(shell);
  c.Tone(5000);
  ShowAlertText(c, std::string(text) + " PUSH ANY KEY.");
  while (!c.KeyPressed()) {
    // One round is three tones and two seconds of silence, 2500 ms in all; the first key stops it
    // at whichever step it has reached.
    if (ToneOrKey(shell, 100, 150) || ToneOrKey(shell, 400, 200) || ToneOrKey(shell, 1000, 150) ||
        ToneOrKey(shell, 0, 2000))
      break;
  }
  // Here the key is swallowed, unlike in FlashMessage, so it cannot answer the next prompt.
  FlushKeyboard(shell);
  c.Silence();
}

void FatalStop(Shell& shell, std::string_view text) {
  Console& c = shell.console;
  c.SetWindow(1, 1, kScreenCols, c.ScreenRows());
  c.ClearScreen();
  c.TextColor(15);
  c.TextBackground(0);
  c.Write(text);
  // The text has to be on the screen before stop is called.
  c.Refresh();
  shell.stop(0, text);
}

void Beep(Shell& shell) {
  shell.console.Write("\a");
}

void ReadKeyExtended(Shell& shell, uint8_t& ch, bool& extended) {
  Console& c = shell.console;
  ch = c.ReadKey();
  extended = false;
  // An extended key arrives as 0 followed by a second code. A 0 with nothing behind it is returned
  // as it is, with extended false.
  if (ch == 0 && c.KeyPressed()) {
    ch = c.ReadKey();
    extended = true;
  }
}

void WaitOrKey(Shell& shell, int ms) {
  shell.console.WaitForKey(ms);
}

void FlushKeyboard(Shell& shell) {
  shell.console.FlushKeys();
}

void TitleLine(Shell& shell, int column, int row, int foreground, int background,
               std::string_view text) {
  Console& c = shell.console;
  c.GotoXY(column, row);
  c.TextColor(foreground);
  c.TextBackground(background);
  c.ClearToEndOfRow();
  // Centres the text on 80 columns when column is 1: 7 characters get 40 - 3 = 37 blanks.
  int blanks = 40 - static_cast<int>(text.size()) / 2;
  c.Write(RepeatChar(' ', blanks));
  c.Write(text);
  c.TextColor(15);
  c.TextBackground(0);
}

void RemoveSpaces(std::string& text) {
  std::erase(text, ' ');
}

}  // namespace stockhand
