// What the inventory files say to the operator, and how they stop the program.
//
// Opening, creating, seeding and closing PARTS and REORDER ask questions, wait for the operator
// to acknowledge failures and, for a few impossible situations, stop the program. They do it
// through this small interface so that the same code runs on the real screen (ShellDialog in
// shell_dialog.h, over the shell's message and prompt operations) and in tests (a recording
// fake with scripted answers).
//
// The three stops end the program with exit code 0. Like the shell's own, they return only in a
// test whose stop handler returns; the caller then gives up at once and reports failure.
#pragma once

#include <cstdint>
#include <string_view>

namespace stockhand {

struct KeyedFile;

class OperatorDialog {
 public:
  virtual ~OperatorDialog() = default;
  // The row-25 prompt that waits for a key (" PUSH ANY KEY." follows the text).
  virtual void PushAnyKey(std::string_view text) = 0;
  // The row-25 Y/N question; true for Y.
  virtual bool AskYesNo(std::string_view text) = 0;
  // One line on rows 22 to 25 (line 0 to 3) in `attribute`.
  virtual void ShowBottomLine(std::string_view text, int line, uint8_t attribute) = 0;
  // Takes the file's write lock, retrying; reports its own failure and returns false.
  virtual bool LockWithRetry(KeyedFile* file) = 0;
  // Clears the screen, shows the text and ends the program.
  virtual void FatalStop(std::string_view text) = 0;
  // Clears the screen, shows "ISAM error <code>  at location <location>" and ends the program.
  virtual void IsamErrorStop(int code, int location) = 0;
  // Ends the program as it stands (after a message the operator has acknowledged).
  virtual void EndProgram() = 0;
};

}  // namespace stockhand
