/*
 * Takes password entries at the keyboard and uses them to open guarded functions or to change the
 * password. A typed line is normalised, then either compared with the check value in PasswordState
 * or hashed into a new one. LoadPassword has to fill that state before the gate or a change
 * consults it. The state in memory is replaced only after the file has been written, so a failed
 * write leaves both as they were.
 */
#include "shell/password.h"

#include <cstring>

#include "kit/strings.h"
#include "shell/messages.h"
#include "shell/prompts.h"

namespace stockhand {
namespace {

constexpr uint8_t kHiddenAttr = 0x00;  // black on black
// The longest line taken at the keyboard; only the first 10 characters count.
constexpr size_t kEntryLineLimit = 79;

void Wipe(std::string& text) {
  // Zeroes first: after clear() the size is 0 and nothing would be overwritten.
  std::memset(text.data(), 0, text.size());
  text.clear();
}

// The cursor's absolute position one step left or right, staying on the screen.
void StepCursor(Console& c, int step) {
  int col = c.CursorCol() + step;
  // The row never changes, so a long entry rests at the last column.
  if (col >= 1 && col <= kScreenCols) c.SetCursor(c.CursorRow(), col);
}

void WritePrompt(Console& c, int row, std::string_view text) {
  c.GotoXY(1, row);
  c.Write(text);
}

}  // namespace

std::string NormalizePasswordEntry(std::string_view typed) {
  // "counter-123" has 11 characters and becomes "COUNTER-12". Setting and checking both pass
  // through here, so they cut alike.
  std::string entry(typed.substr(0, kPasswordMaxLength));
  UpperCaseText(entry);
  return entry;
}

std::string ReadPasswordEntry(Shell& shell) {
  Console& c = shell.console;
  std::string line;
  for (;;) {
    PcKey key = c.ReadPcKey();
    if (key.extended()) continue;
    if (key.ch == kKeyEnter) break;
    if (key.ch == kKeyBackspace) {
      // With nothing typed the cursor must not back up into the prompt.
      if (line.empty()) continue;
      line.pop_back();
      StepCursor(c, -1);
      c.WriteAt(c.CursorRow(), c.CursorCol(), " ", kHiddenAttr);
      continue;
    }
    // At the limit further characters are dropped, while Backspace and Enter still work.
    if (key.ch < ' ' || line.size() >= kEntryLineLimit) continue;
    line.push_back(static_cast<char>(key.ch));
    c.WriteAt(c.CursorRow(), c.CursorCol(), " ", kHiddenAttr);
    StepCursor(c, 1);
  }
  std::string entry = NormalizePasswordEntry(line);
  Wipe(line);
  return entry;
}

void LoadPassword(Shell& shell, PasswordState& password) {
  shell.console.ClearScreen();
  password.current = ReadPasswordFile(password.path);
  // An old plain record holds the password in the clear: it is replaced by a digest as soon as
  // it is read. Should that write fail, the plain record still guards, as it always did.
  if (password.current.form != FunctionPassword::Form::kPlain) return;
  FunctionPassword digest;
  // Only a digest that is on disk replaces the plain value in memory.
  if (MakeCheckValue(password.current.value, &digest) && WritePasswordFile(password.path, digest)) {
    password.current = digest;
  }
}

bool PasswordGate(Shell& shell, const PasswordState& password) {
  // Must come before any comparison, because PasswordMatches refuses every entry when no password
  // is set.
  if (!password.current.IsSet()) return true;
  if (password.current.form == FunctionPassword::Form::kUnreadable) {
    PushAnyKey(shell, kPasswordUnreadable);
    return false;
  }
  Console& c = shell.console;
  c.ClearScreen();
  WritePrompt(c, 3, "Please enter the password to access this function ");
  std::string entry = ReadPasswordEntry(shell);
  c.ClearScreen();
  bool match = PasswordMatches(password.current, entry);
  Wipe(entry);
  return match;
}

void ChangePassword(Shell& shell, PasswordState& password) {
  Console& c = shell.console;
  c.ClearScreen();
  // Drops keys typed ahead, which would otherwise be taken as part of an entry.
  FlushKeyboard(shell);
  if (password.current.form == FunctionPassword::Form::kUnreadable) {
    PushAnyKey(shell, kPasswordUnreadable);
    return;
  }
  if (password.current.IsSet()) {
    c.ClearScreen();
    WritePrompt(c, 1, "Enter the password to access this function ");
    std::string entry = ReadPasswordEntry(shell);
    bool match = PasswordMatches(password.current, entry);
    Wipe(entry);
    if (!match) return;
  }
  WritePrompt(c, 5, "Enter the new password now (10 characters maximum) ");
  std::string entry = ReadPasswordEntry(shell);
  c.GotoXY(1, 5);
  c.ClearToEndOfRow();

  FunctionPassword fresh;
  // A failed hash never reaches the file. An empty entry yields the "no password" value, and
  // storing that is what removes the password.
  bool stored = MakeCheckValue(entry, &fresh) && WritePasswordFile(password.path, fresh);
  Wipe(entry);
  if (!stored) {
    PushAnyKey(shell, kPasswordNotSaved);
    return;
  }
  password.current = fresh;
  WritePrompt(c, 8, "\a The password has been updated DONT FORGET the new password ");
  WritePrompt(c, 9, "(This message will disappear in 4 seconds.)");
  c.Delay(4000);
}

}  // namespace stockhand
