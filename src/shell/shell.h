// The shell's state: what the message, prompt, window and retry helpers keep between calls.
//
// Every screen of the program talks to the operator through the helpers of messages.h,
// prompts.h, framed_window.h and lock_retry.h, and each of them takes a `Shell&`. The Shell holds
// the Console and the little state those helpers keep: the saved bottom row of a row-25 alert,
// the stack of framed-window screen copies, the colour scheme chosen at start-up and the shared
// lock retry counter. The program builds one Shell (inside its context object); a test builds a
// fresh one over a HeadlessConsole.
//
// Two seams make the fatal stops and the lock rules testable without a real engine or a real
// process end:
//   - `stop` ends the program. By default it runs the exit hooks (the engine closes its files,
//     the terminal is restored) and ends the process with the given code, the message standing
//     on the restored terminal. A test may replace it; FatalStop then returns to its caller.
//   - `engine` names the engine calls the lock rules use (LockFile, EngineOk, EngineError). By
//     default they are the keyed-file engine's own; a test may script them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "kit/console.h"
#include "kit/entry_screen.h"
#include "kit/screen.h"

namespace stockhand {

struct KeyedFile;

// Colours of the entry screens and the parts browse, chosen once at start-up (ChooseColourScheme).
// The values here are those of a display that is not in the 80-column colour mode.
struct ColourScheme {
  uint8_t field = 0x07;       // entry-screen fields; ordinary rows of the parts browse
  uint8_t editing = 0x70;     // field being edited, and its second colour; browse highlight
  uint8_t heading = 0x0F;     // column-heading line of the parts browse
  uint8_t delimiters = 0x07;  // the "[" and "]" around entry-screen fields
  // The screen kit's default entry-screen colours (prompt, field, editing, second colour), given
  // to every entry screen by PrepareEntryScreen (prompts.h).
  EntryColours entry_defaults;
};

// One framed window's copy of what it covered (framed_window.h).
struct ScreenSave {
  ScreenImage cells{};
  int text_mode = kTextModeColour80;
  uint8_t text_attr = kDefaultAttr;
  Rect window;
  int cursor_x = 1;  // inside the window, as WhereX / WhereY give it
  int cursor_y = 1;
};

// Ends the program with `code`; `message` is what the screen showed last (CP437).
using StopHandler = std::function<void(int code, std::string_view message)>;

// The engine calls of the lock and retry rules.
struct EngineCalls {
  void (*lock_file)(KeyedFile* file);
  bool (*engine_ok)();
  int16_t (*engine_error)();
};
EngineCalls DefaultEngineCalls();

// Ends the process through ExitWithMessage (base/exit_hooks.h): exit hooks first, then the
// message (as UTF-8) on standard error, then the exit code.
void StopProcess(int code, std::string_view message);

struct Shell {
  explicit Shell(Console& screen) : console(screen) {}
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  Console& console;

  // Row 25 as it was before the current FlashMessage or PushAnyKey (they do not nest).
  RowImage saved_bottom_row{};
  // Framed windows, most recent last.
  std::vector<ScreenSave> screen_saves;
  ColourScheme colours;
  // Failures in a row on a lock or busy condition, shared by every caller of RetryIfLocked.
  int16_t lock_retry_count = 0;

  StopHandler stop = StopProcess;
  EngineCalls engine = DefaultEngineCalls();
};

}  // namespace stockhand
