// Pop-up menus: a framed box of items, a help row, selection letters and extra exit keys.
//
// Building one: construct a Menu with its extra exit keys, SetBox (place, orientation, frame,
// colours, header, options), AddItem for each item, then Run. Run draws the box (saving the
// screen under it first), shows the help text of the current item on the help row, and reads
// keys until a choice:
//   - Up/Down (vertical box) or Left/Right (horizontal box) move to the previous/next selectable
//     item, wrapping round; the other pair of arrows moves the same way; Home and End go to the
//     first and the last selectable item;
//   - Enter chooses the current item; a letter equal to an item's selection letter (either case,
//     CP437 upper-casing) makes it current and chooses it at once;
//   - Esc leaves; an extra exit key leaves at once;
//   - any other key is ignored.
// It returns the current item's key and the last key as one byte (PcKey::MenuByte: the character,
// or 128 + scan code). The item chosen stays current for the next Run; Reset makes the first
// item current again. Erase puts back the screen that was under the box and the help row.
//
// Geometry. The box's top-left frame corner is at (box.col, box.row). A vertical box has one
// line per display position: item at display position p sits on row box.row + p, starting two
// columns right of the left frame (one blank, then the text; the item's full width is painted
// in its colour); the box is as wide as the longest item + 4. A horizontal box is three rows
// high; display position p is the column offset inside the frame (p = 1: first inner column);
// its right frame stands one blank after the end of the furthest item. The header, if any, is
// centred on the top frame row. The shadow covers the two columns right of the box and the row
// below it, shifted two columns right, by changing attributes only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/console.h"
#include "kit/keys.h"

namespace stockhand {

// The six frame characters: top-left, top-right, bottom-left, bottom-right, horizontal,
// vertical.
using FrameChars = std::array<uint8_t, 6>;
inline constexpr FrameChars kSingleFrame{218, 191, 192, 217, 196, 179};
inline constexpr FrameChars kDoubleFrame{201, 187, 200, 188, 205, 186};

// The eight menu colours, in the kit's order.
struct MenuColours {
  uint8_t frame = 0x0F;
  uint8_t header = 0x0F;
  uint8_t item = 0x07;
  uint8_t current = 0x70;
  uint8_t letter = 0x0F;
  uint8_t help = 0x07;
  uint8_t unselectable = 0x08;
  uint8_t shadow = 0x08;
};
// From the eight bytes in the order above.
constexpr MenuColours MenuColoursFrom(const std::array<uint8_t, 8>& c) {
  return MenuColours{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
}

enum class MenuOrientation : uint8_t { kVertical, kHorizontal };

struct MenuBox {
  int col = 1;
  int row = 1;
  int help_row = 0;  // 0: no help row
  MenuOrientation orientation = MenuOrientation::kVertical;
  FrameChars frame = kSingleFrame;
  MenuColours colours;
  std::string header;  // empty: none
  // Options.
  bool expanding = false;  // the box opens from its centre outwards, one step per step_delay_ms
  bool shadow = false;
  bool sound = false;  // a short click on each move
  int step_delay_ms = 10;
};

struct MenuResult {
  uint32_t key = 0;      // key of the current item when the menu was left
  uint8_t last_key = 0;  // PcKey::MenuByte of the key that ended the run
};

class Menu {
 public:
  Menu(Console& console, std::vector<PcKey> exit_keys = {});
  ~Menu();  // frees the menu; does not touch the screen
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  void SetBox(const MenuBox& box);
  // `letter_pos` is the 1-based position of the selection letter in `text` (0: none).
  // Items are ordered by display position; an unselectable item is drawn but never current.
  void AddItem(std::string text, int display_pos, int letter_pos, uint32_t key, std::string help,
               bool selectable = true);

  // Draws the menu (if not drawn yet) and runs it. REQUIRES: at least one selectable item.
  MenuResult Run();
  // Draws the menu without running it (Run draws it too).
  void Draw();
  // Restores the screen that was under the box, its shadow and the help row; nothing when not
  // drawn.
  void Erase();
  // The first selectable item becomes current.
  void Reset();

  // The key of the current item.
  uint32_t current_key() const;
  bool drawn() const { return drawn_; }

 private:
  struct Item {
    std::string text;
    int pos;
    int letter_pos;
    uint32_t key;
    std::string help;
    bool selectable;
  };
  Rect BoxRect() const;
  void DrawFrame(const Rect& r);
  void DrawItems();
  void DrawItem(size_t index);
  void DrawHelp();
  void DrawShadow(const Rect& r);
  void OpenExpanding(const Rect& r);
  bool Move(int direction);
  void MoveTo(size_t index);
  int FindLetter(uint8_t ch) const;
  bool IsExitKey(PcKey key) const;
  void Click();

  Console& console_;
  std::vector<PcKey> exit_keys_;
  MenuBox box_;
  std::vector<Item> items_;
  size_t current_ = 0;
  bool drawn_ = false;
  ScreenImage under_{};
};

}  // namespace stockhand
