/*
 * Asks the options question after a part and prepares a typed part number for look-up, for the
 * add/edit and delete functions. Both prompts share one loop that differs only in how the text is
 * drawn, and it returns only on M, C, E or Esc. The number helpers work on the form's state and
 * return the value that a field check passes back to the screen.
 */
#include "parts/part_maintenance.h"

#include <string>

#include "inventory/class_prefix.h"
#include "kit/strings.h"
#include "parts/part_form.h"
#include "shell/messages.h"
#include "shell/prompts.h"

namespace stockhand {
namespace {

constexpr int kOptionsCursorColumn = 75;
constexpr int kOptionsBlankWidth = 61;
constexpr uint8_t kWhite = 15;

PartOption ReadOption(Shell& shell, bool delete_prompt) {
  Console& c = shell.console;
  for (;;) {
    if (delete_prompt) {
      c.WriteAt(kOptionsRow, 1, "*", kOptionsBlinkAttr);
      c.WriteAt(kOptionsRow, 3, kOptionsText, kOptionsTextAttr);
    } else {
      c.WriteAt(kOptionsRow, 1, kOptionsText, kOptionsBlinkAttr);
    }
    c.SetTextAttr(kWhite);
    c.BlockCursor();
    c.SetCursor(kOptionsRow, kOptionsCursorColumn);
    uint8_t ch = 0;
    bool extended = false;
    ReadKeyExtended(shell, ch, extended);
    c.WriteAt(kOptionsRow, 1, std::string(kOptionsBlankWidth, ' '), kOptionsBlinkAttr);
    // Tested before the letters, because a key's scan code can equal one: the right arrow's is 77,
    // the value of 'M'.
    if (extended) {
      FlashMessage(shell,
                   "You may not use arrow or function keys now. Enter E,M or C only. Try again");
      continue;
    }
    switch (UpCaseCp437(ch)) {
      case 'M':
        return PartOption::kMore;
      case 'C':
        return PartOption::kCancel;
      case 'E':
        return PartOption::kExit;
      // Esc, which upper-casing leaves unchanged.
      case 27:
        return PartOption::kLeave;
      default:
        FlashMessage(shell, "You must enter an M, E or C only. Please try again");
    }
  }
}

}  // namespace

PartOption AskPartOption(Shell& shell) {
  return ReadOption(shell, false);
}

PartOption AskDeleteOption(Shell& shell) {
  return ReadOption(shell, true);
}

void ClearPartHelp(Shell& shell) {
  ShowBottomLine(shell, "", 1, kWhite);
  ShowBottomLine(shell, "", 2, kWhite);
  ShowBottomLine(shell, "", 3, kDefaultAttr);
}

bool BackToNumber(EntryScreen& screen) {
  screen.SetNextField(kFieldPartNumber);
  return false;
}

bool TakeEnteredNumber(PartMaintenance& m, PartForm& form) {
  PartFormState& s = form.state();
  // Blanks and case are put right first, so the prefix check sees the number in its final form.
  // That check may change the number in place, which is why the redraw follows it.
  RemoveSpaces(s.EntryPartNumber);
  UpperCaseText(s.EntryPartNumber);
  bool ok = EnsureClassPrefix(m.shell.console, m.misc, s.EntryPartNumber);
  if (!ok) s.EntryPartNumber.clear();
  form.Redraw();
  return ok;
}

}  // namespace stockhand
