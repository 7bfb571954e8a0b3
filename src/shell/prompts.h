// Questions on row 25, the engine's fatal stop, upper-casing, the colour scheme and the entry
// screens' error report.
//
// A question is shown in yellow on row 25 (the whole row repainted, the cursor just after the
// text); keys are read until one of the allowed characters (either case) is typed, every other
// key being ignored without a sound; row 25 is then left blank in yellow with the cursor at
// column 2.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/entry_screen.h"
#include "shell/shell.h"

namespace stockhand {

inline constexpr uint8_t kPromptAttr = 14;  // yellow on black

// Clears the screen and shows "ISAM error <code>  at location <location>", then ends the program
// with exit code 0 like FatalStop. Locations: 310 engine start, 300 parts browse.
void IsamErrorStop(Shell& shell, int code, int location);

// `text` padded with blanks (or cut) to 80 characters on row 25 in yellow; cursor to column
// length + 2 of row 25.
void ShowPromptRow(Shell& shell, std::string_view text);

// Shows `text`, discards waiting keys, reads keys until the upper-cased character of one is in
// `allowed` (upper-case letters), blanks the row and returns that character.
uint8_t AskKey(Shell& shell, std::string_view allowed, std::string_view text);

// AskKey("NY", text + " ") == 'Y'.
bool AskYesNo(Shell& shell, std::string_view text);

// Upper-cases `text` with the code-page-437 rule (a..z and the accented small letters).
void UpperCaseText(std::string& text);

// Sets shell.colours by the display's text mode: the 80-column colour mode gets the colour
// values (fields 0x1F, editing 0x3E, browse heading 0x4E, delimiters 0x17; entry-screen defaults
// 0x0B, 0x1F, 0x5F, 0x5F), the monochrome mode the plain ones (0x07, 0x70, 0x0F, 0x07; entry
// defaults 0x0F, 0x70, 0x70, 0x70). First switches the kit's monochrome colour mapping off.
void ChooseColourScheme(Shell& shell);

// The error callback of every entry screen: PushAnyKey(message + "*** /" + code +
// "  Try again..."); after a set-up failure (codes 0 to 3) the normal cursor comes back and the
// screen is cleared.
void EntryErrorReport(Shell& shell, int code, const std::string& message);

// Gives a new entry screen the scheme's default colours and EntryErrorReport as its error
// callback. `shell` must outlive the screen.
void PrepareEntryScreen(Shell& shell, EntryScreen& screen);

}  // namespace stockhand
