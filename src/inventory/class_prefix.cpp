/*
 * Checks whether a part number starts with a class prefix and, if not, lets the operator choose
 * one from a menu. EnsureClassPrefix ties the steps together: a prefixed number returns at once,
 * otherwise the pop-up's answer is either 0, which leaves the number alone, or a class number that
 * is put in front of it. Nothing is kept between calls.
 */
#include "inventory/class_prefix.h"

#include "inventory/records.h"
#include "kit/console.h"
#include "kit/keys.h"
#include "kit/menu.h"

namespace stockhand {
namespace {

// Key of the "Exit and Retry" item; class items have their class number as key.
constexpr uint32_t kExitAndRetryKey = 0;

MenuBox ClassPopupBox() {
  MenuBox box;
  box.col = 28;
  box.row = 1;
  box.help_row = kScreenRows;
  box.orientation = MenuOrientation::kVertical;
  box.frame = kDoubleFrame;
  box.colours = MenuColoursFrom({0x03, 0xCE, 0x03, 0x1E, 0x0B, 0x0E, 0x19, 0x78});
  box.header = "MISSING PREFIX";
  box.expanding = true;
  box.shadow = false;
  box.sound = false;
  box.step_delay_ms = 8;
  return box;
}

std::string ClassHelp(int n, const std::string& name) {
  return "Selection for a " + name + " part since you entered a \"" + std::to_string(n) +
         "\" in the part number.";
}

}  // namespace

// The length is tested first, so an empty or one-character number is never indexed past its end.
bool HasClassPrefix(std::string_view number) {
  return number.size() >= 2 && number[0] >= '1' && number[0] <= '8' && number[1] == '-';
}

// The cut falls on the end of the number, never on the prefix: a one-digit class takes 2 of the 20
// characters and leaves 18.
std::string WithClassPrefix(int class_number, std::string_view number) {
  std::string result = std::to_string(class_number) + "-" + std::string(number);
  if (result.size() > static_cast<size_t>(kPartNumberCapacity)) result.resize(kPartNumberCapacity);
  return result;
}

int RunClassPopup(Console& console, const MiscConstants& misc) {
  Menu menu(console);
  menu.SetBox(ClassPopupBox());
  // Class 1 is always offered; the list ends at the first class without a name.
  int listed = ListedClassCount(misc);
  // Class n has its name at index n - 1 and its item on row n. Keys start at 1, so no class shares
  // key 0 with "Exit and Retry", which takes the row after the last class.
  for (int n = 1; n <= listed; ++n) {
    const std::string& name = misc.ClassName[n - 1];
    menu.AddItem(std::to_string(n) + "-" + name, n, 1, static_cast<uint32_t>(n),
                 ClassHelp(n, name));
  }
  menu.AddItem("Exit and Retry", listed + 1, 1, kExitAndRetryKey,
               "Exits to blank \"part number\" field.");
  MenuResult result = menu.Run();
  menu.Erase();
  // Esc is judged by the key pressed, whatever item was current. Both ways of leaving therefore
  // give 0, which is no class number.
  if (result.last_key == kKeyEsc) return 0;
  return static_cast<int>(result.key);
}

bool EnsureClassPrefix(Console& console, const MiscConstants& misc, std::string& number) {
  if (HasClassPrefix(number)) return true;
  int chosen = RunClassPopup(console, misc);
  if (chosen == 0) return false;
  number = WithClassPrefix(chosen, number);
  return true;
}

}  // namespace stockhand
