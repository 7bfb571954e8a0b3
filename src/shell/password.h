// The function password at the counter: loading it, the gate in front of the guarded menu items,
// and F7 to set, change or remove it.
//
// One store-wide password guards "Add or Edit Parts", "Delete Parts" and "Miscellaneous
// Functions". While none is set those items open without a question. Entries are typed blind,
// upper-cased with the code-page-437 rule and cut to their first 10 characters before any
// comparison, so passwords are case-insensitive. A wrong entry is refused without a message.
// How the password is kept on disk (a salted digest, never the text) is password_store.h's.
#pragma once

#include <string>
#include <string_view>

#include "shell/password_store.h"
#include "shell/shell.h"

namespace stockhand {

// The password as the program holds it, and the file it lives in.
struct PasswordState {
  FunctionPassword current;
  std::string path = kPasswordFileName;  // in the current directory
};

// Cuts an entry to its first 10 characters and upper-cases it.
std::string NormalizePasswordEntry(std::string_view typed);

// Reads a line typed at the cursor (Backspace edits, Enter ends; other control and extended keys
// are ignored). Nothing of the entry reaches the screen: each character shows as a black blank,
// so the cursor moves as the operator types. Returns the normalised entry.
std::string ReadPasswordEntry(Shell& shell);

// Start-up: clears the screen and loads the password from its file (none when the file is
// missing or unreadable).
void LoadPassword(Shell& shell, PasswordState& password);

// True when no password is set, or the operator types the right one at
// "Please enter the password to access this function " (row 3). The screen is cleared after.
bool PasswordGate(Shell& shell, const PasswordState& password);

// F7 at the main menu: asks for the current password (when one is set), then the new one, and
// stores it; an empty new entry removes the password. A wrong current password returns without a
// message and changes nothing. When the new password cannot be stored the old one stays in force,
// in memory and on disk, and the operator is told so.
void ChangePassword(Shell& shell, PasswordState& password);

// The message shown by the gate and by F7 when the password file is there but cannot be read:
// the guarded functions stay closed.
inline constexpr char kPasswordUnreadable[] =
    "The password file cannot be read, so this function stays locked. Call KVX. ";

// The message shown when the new password could not be stored.
inline constexpr char kPasswordNotSaved[] =
    "The new password could not be saved. The old one stays.";

}  // namespace stockhand
