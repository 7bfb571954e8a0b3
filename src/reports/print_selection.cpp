/*
 * Draws the title and warning rows, runs a pop-up menu of the named classes and turns the chosen
 * item into a class number or a cancellation. Each item's key is its class number and the exit
 * item takes the next number, so a range check is enough to read the result. The menu builder and
 * that check both take their limit from ListedClassCount and must go on agreeing.
 */
#include "reports/print_selection.h"

#include <string>

#include "kit/menu.h"
#include "shell/messages.h"

namespace stockhand {
namespace {

constexpr int kWhite = 15;
// Adding 16 to a foreground makes it blink: 31 on red ends up as attribute 0xCF.
constexpr int kBlinkingWhite = 15 + 16;
constexpr int kBlack = 0;
constexpr int kRed = 4;
constexpr int kMagenta = 5;

constexpr MenuColours kClassMenuColours =
    MenuColoursFrom({0x0E, 0x2E, 0x03, 0x1E, 0x0B, 0x0B, 0x19, 0x78});

struct TitleRow {
  int row;
  int foreground;
  int background;
  const char* text;
};
constexpr TitleRow kTitleRows[] = {
    {1, kWhite, kMagenta, "Print Selection Screen"},
    {2, kBlinkingWhite, kRed,
     "*********************************** IMPORTANT ********************************"},
    {3, kWhite, kBlack, "Be sure the printer is ready to run prior to making your selection."},
    {4, kWhite, kBlack, "The printer will start immediately after your entry."},
};

void BuildClassMenu(Menu& menu, const MiscConstants& misc) {
  MenuBox box;
  box.col = 23;
  box.row = 10;
  box.help_row = 24;
  box.frame = kDoubleFrame;
  box.colours = kClassMenuColours;
  menu.SetBox(box);
  int classes = ListedClassCount(misc);
  for (int i = 1; i <= classes; ++i) {
    // Classes count from 1 but the array from 0, so class 2 is ClassName[1].
    const std::string& name = misc.ClassName[static_cast<size_t>(i - 1)];
    menu.AddItem(std::to_string(i) + "-" + name, i, 1, static_cast<uint32_t>(i),
                 "Prints a listing of all " + name + " parts.");
  }
  menu.AddItem("Exit to main menu", classes + 1, 1, static_cast<uint32_t>(classes + 1),
               "Returns user to main menu");
}

}  // namespace

PrintSelection PrintSelectionScreen(Shell& shell, const MiscConstants& misc) {
  shell.console.ClearScreen();
  for (const TitleRow& t : kTitleRows)
    TitleLine(shell, 1, t.row, t.foreground, t.background, t.text);
  Menu menu(shell.console);
  BuildClassMenu(menu, misc);
  MenuResult result = menu.Run();
  PrintSelection selection;
  int classes = ListedClassCount(misc);
  // With three classes, keys 1 to 3 choose and the exit item's 4 falls outside the range. A
  // cancelled selection keeps class_no at its default of 1.
  if (result.last_key == kKeyEsc || result.key < 1 || result.key > static_cast<uint32_t>(classes))
    selection.cancelled = true;
  else
    selection.class_no = static_cast<int>(result.key);
  menu.Erase();
  return selection;
}

}  // namespace stockhand
