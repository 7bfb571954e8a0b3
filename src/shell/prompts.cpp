/*
 * Asks the operator on the bottom row and sets up colours and error reports for the entry screens.
 * The questions rest on ShowPromptRow, which paints the row and places the cursor; AskKey adds the
 * wait for an allowed key, and AskYesNo narrows that to Y and N.
 */
#include "shell/prompts.h"

#include <string>

#include "kit/strings.h"
#include "shell/messages.h"

namespace stockhand {
namespace {

constexpr int kPromptRow = 25;
constexpr int kTextModeBlackWhite80 = 2;

}  // namespace

void IsamErrorStop(Shell& shell, int code, int location) {
  FatalStop(shell, "ISAM error " + IntToText(code) + "  at location " + IntToText(location));
}

void ShowPromptRow(Shell& shell, std::string_view text) {
  // Cut first, then padded, so the row is always 80 characters and wipes the previous text.
  std::string row = PadRight(text.substr(0, kScreenCols), kScreenCols);
  shell.console.WriteAt(kPromptRow, 1, row, kPromptAttr);
  shell.console.SetCursor(kPromptRow, static_cast<int>(text.size()) + 2);
}

uint8_t AskKey(Shell& shell, std::string_view allowed, std::string_view text) {
  ShowPromptRow(shell, text);
  // Keys typed before the question appeared must not answer it.
  FlushKeyboard(shell);
  uint8_t answer = 0;
  for (;;) {
    PcKey key = shell.console.ReadPcKey();
    if (key.extended()) continue;
    answer = UpCaseCp437(key.ch);
    // The key is already upper-cased, so a small letter in `allowed` could never match. With an
    // empty `allowed` the loop would not end.
    if (allowed.find(static_cast<char>(answer)) != std::string_view::npos) break;
  }
  ShowPromptRow(shell, "");
  return answer;
}

bool AskYesNo(Shell& shell, std::string_view text) {
  // The added blank moves the cursor one column further: a text of 47 characters puts it at 47 + 1
  // + 2 = 50.
  return AskKey(shell, "NY", std::string(text) + " ") == 'Y';
}

void UpperCaseText(std::string& text) {
  UpperCaseInPlace(text);
}

void ChooseColourScheme(Shell& shell) {
  Console& c = shell.console;
  c.SetMonoMapping(false);
  ColourScheme& s = shell.colours;
  int mode = c.TextMode();
  if (mode == kTextModeColour80) {
    s.field = 0x1F;
    s.editing = 0x3E;
    s.heading = 0x4E;
    s.delimiters = 0x17;
    s.entry_defaults = EntryColours{0x0B, 0x1F, 0x5F, 0x5F};
    return;
  }
  s.field = 0x07;
  s.editing = 0x70;
  s.heading = 0x0F;
  s.delimiters = 0x07;
  // In any other mode the entry defaults keep their earlier values.
  if (mode == kTextModeMono || mode == kTextModeBlackWhite80)
    s.entry_defaults = EntryColours{0x0F, 0x70, 0x70, 0x70};
}

void EntryErrorReport(Shell& shell, int code, const std::string& message) {
  PushAnyKey(shell, message + "*** /" + IntToText(code) + "  Try again...");
  // Later errors leave the form standing so that the operator can correct the field.
  if (code >= 0 && code <= 3) {
    shell.console.NormalCursor();
    shell.console.ClearScreen();
  }
}

void PrepareEntryScreen(Shell& shell, EntryScreen& screen) {
  screen.SetColours(shell.colours.entry_defaults);
  screen.SetErrorHook(
      [&shell](int code, const std::string& message) { EntryErrorReport(shell, code, message); });
}

}  // namespace stockhand
