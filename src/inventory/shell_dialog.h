// The operator dialog of the inventory files on the real screen: the shell's row-25 prompts,
// bottom lines, lock rule and fatal stops.
#pragma once

#include "inventory/operator_dialog.h"
#include "shell/shell.h"

namespace stockhand {

class ShellDialog : public OperatorDialog {
 public:
  explicit ShellDialog(Shell& shell) : shell_(shell) {}

  void PushAnyKey(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  void ShowBottomLine(std::string_view text, int line, uint8_t attribute) override;
  bool LockWithRetry(KeyedFile* file) override;
  void FatalStop(std::string_view text) override;
  void IsamErrorStop(int code, int location) override;
  // Ends through the shell's stop with exit code 0, the screen as it stands.
  void EndProgram() override;

 private:
  Shell& shell_;
};

}  // namespace stockhand
