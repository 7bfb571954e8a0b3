/*
 * Carries the operator dialog's prompts, lock requests and stops over to the shell it was built
 * with, adding no state or decisions of its own.
 */
#include "inventory/shell_dialog.h"

#include "shell/lock_retry.h"
#include "shell/messages.h"
#include "shell/prompts.h"

namespace stockhand {

void ShellDialog::PushAnyKey(std::string_view text) {
  // The qualified name is needed: a plain PushAnyKey would find this member first, and it takes no
  // shell.
  stockhand::PushAnyKey(shell_, text);
}

bool ShellDialog::AskYesNo(std::string_view text) {
  return stockhand::AskYesNo(shell_, text);
}

void ShellDialog::ShowBottomLine(std::string_view text, int line, uint8_t attribute) {
  stockhand::ShowBottomLine(shell_, text, line, attribute);
}

bool ShellDialog::LockWithRetry(KeyedFile* file) {
  return stockhand::LockWithRetry(shell_, file);
}

void ShellDialog::FatalStop(std::string_view text) {
  stockhand::FatalStop(shell_, text);
}

void ShellDialog::IsamErrorStop(int code, int location) {
  stockhand::IsamErrorStop(shell_, code, location);
}

void ShellDialog::EndProgram() {
  shell_.stop(0, {});
}

}  // namespace stockhand
