// Messages, titles and keys: the helpers every screen uses outside its forms and menus.
//
// Row 25 is the message and question row. Two alerts use it and leave it exactly as they found
// it (characters and attributes) with the cursor where it was:
//   - FlashMessage: light red text on a blank white row, two short tones, then about four
//     seconds (99 waits of 40 ms) or until a key is pressed; that key stays waiting for the next
//     reader. Keys typed before the message are thrown away.
//   - PushAnyKey: the text and " PUSH ANY KEY." with a repeating three-tone call, until a key;
//     every waiting key is read and discarded (a key typed before the prompt ends it at once).
// Timing runs on the Console's clock, so a test spends no real time.
//
// FatalStop ends the program (exit code 0) on a cleared white-on-black screen showing the text;
// the engine's exit hook still closes the keyed files and the terminal is restored (Shell::stop).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/console.h"
#include "shell/shell.h"

namespace stockhand {

inline constexpr uint8_t kAlertRowAttr = 15;   // the blank row under an alert: white on black
inline constexpr uint8_t kAlertTextAttr = 12;  // alert text: light red on black
inline constexpr int kFlashWaits = 99;
inline constexpr int kFlashWaitMs = 40;

// Row of bottom line `line` (0..3): 22 + line, moved down to the last four rows of a 43-line
// (rows 40..43) or 50-line VGA (rows 47..50) text mode.
int BottomLineRow(int line, int screen_rows, AdapterClass adapter);

// Writes 80 blanks in `attr` on the row of bottom line `line`, then `text` from column 1 in
// `attr`. The cursor does not move.
void ShowBottomLine(Shell& shell, std::string_view text, int line, uint8_t attr);

void SaveBottomRow(Shell& shell);
void RestoreBottomRow(Shell& shell);

// Timed row-25 alert (see above).
void FlashMessage(Shell& shell, std::string_view text);
// Row-25 alert that waits for a key (see above).
void PushAnyKey(Shell& shell, std::string_view text);

// Clears the screen, writes `text` in white on black at the cursor and ends the program with
// exit code 0. Returns only when a test's Shell::stop returns.
void FatalStop(Shell& shell, std::string_view text);

// The bell character to the screen: the terminal beeps.
void Beep(Shell& shell);

// One key: an ordinary key gives its character and extended = false; an extended key gives its
// scan code and extended = true.
void ReadKeyExtended(Shell& shell, uint8_t& ch, bool& extended);

// Waits at most `ms` milliseconds, ending at once when a key is waiting (the key is not read).
void WaitOrKey(Shell& shell, int ms);

// Reads and discards keys while a key is waiting.
void FlushKeyboard(Shell& shell);

// Cursor to (column, row) of the window, colours `foreground` on `background`, clears to the end
// of the row, writes (40 - length / 2) blanks and then `text`; the colours are then white on
// black again.
void TitleLine(Shell& shell, int column, int row, int foreground, int background,
               std::string_view text);

// Deletes every blank from `text`.
void RemoveSpaces(std::string& text);

}  // namespace stockhand
