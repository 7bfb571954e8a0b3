/*
 * Keeps a sorted list of items and one current index, and turns keys into moves of that index
 * until a key ends the run. The box rectangle is never stored: drawing and erasing both work it
 * out afresh from the box settings and items, so the box should be set up before it is drawn and
 * left alone until it is erased. The first draw takes a snapshot of the screen, and erasing copies
 * the menu's cells back from it. Running leaves the box on the screen, so one drawing can serve
 * several runs.
 */
#include "kit/menu.h"

#include <algorithm>

#include "kit/strings.h"

namespace stockhand {

namespace {
constexpr int kClickHz = 1000;
constexpr int kClickMs = 5;
}  // namespace

Menu::Menu(Console& console, std::vector<PcKey> exit_keys)
    : console_(console), exit_keys_(std::move(exit_keys)) {}

Menu::~Menu() = default;

// The corner goes through HoldPosition because later sums such as col + extent + 3 are done in
// int.
void Menu::SetBox(const MenuBox& box) {
  box_ = box;
  box_.col = HoldPosition(box.col);
  box_.row = HoldPosition(box.row);
}

void Menu::AddItem(std::string text, int display_pos, int letter_pos, uint32_t key,
                   std::string help, bool selectable) {
  Item item{std::move(text), HoldPosition(display_pos), letter_pos, key, std::move(help),
            selectable};
  // upper_bound puts an item after those with an equal position, so ties keep the order in which
  // they were added.
  const auto at = std::upper_bound(items_.begin(), items_.end(), item,
                                   [](const Item& a, const Item& b) { return a.pos < b.pos; });
  items_.insert(at, std::move(item));
  // The insertion can shift the item that current_ indexes, so the choice starts again from the
  // first selectable item.
  Reset();
}

void Menu::Reset() {
  current_ = 0;
  while (current_ < items_.size() && !items_[current_].selectable) ++current_;
  // With no selectable item the index falls back to 0, which keeps it valid for any list that is
  // not empty.
  if (current_ >= items_.size()) current_ = 0;
  if (drawn_) {
    DrawItems();
    DrawHelp();
  }
}

uint32_t Menu::current_key() const {
  return items_.empty() ? 0 : items_[current_].key;
}

// Both corners are inclusive. Vertical: column 23 and a longest text of 29 give a right edge of 23
// + 29 + 3 = 55. The height follows the largest position, not the item count, so gaps in the
// positions become blank lines.
Rect Menu::BoxRect() const {
  int extent = 0;  // vertical: longest text; horizontal: furthest item end
  int lines = 0;
  for (const Item& item : items_) {
    const int length = static_cast<int>(item.text.size());
    if (box_.orientation == MenuOrientation::kVertical) {
      extent = std::max(extent, length);
      lines = std::max(lines, item.pos);
    } else {
      extent = std::max(extent, item.pos + length);
    }
  }
  if (box_.orientation == MenuOrientation::kVertical) {
    return Rect{box_.col, box_.row, box_.col + extent + 3, box_.row + lines + 1};
  }
  return Rect{box_.col, box_.row, box_.col + extent + 1, box_.row + 2};
}

void Menu::DrawFrame(const Rect& r) {
  const uint8_t a = box_.colours.frame;
  const FrameChars& f = box_.frame;
  console_.buffer().Fill(Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
                         Cell{' ', box_.colours.item});
  // The max keeps a negative width from turning into a huge unsigned string length.
  const std::string horizontal(std::max(0, r.width() - 2), static_cast<char>(f[4]));
  console_.WriteAt(r.top, r.left, std::string(1, f[0]) + horizontal + std::string(1, f[1]), a);
  console_.WriteAt(r.bottom, r.left, std::string(1, f[2]) + horizontal + std::string(1, f[3]), a);
  for (int row = r.top + 1; row < r.bottom; ++row) {
    console_.WriteAt(row, r.left, std::string(1, f[5]), a);
    console_.WriteAt(row, r.right, std::string(1, f[5]), a);
  }
}

void Menu::DrawItem(size_t index) {
  const Item& item = items_[index];
  const Rect r = BoxRect();
  const bool current = index == current_;
  // Unselectable is tested first, so such an item keeps its own colour even if current_ falls back
  // to it.
  const uint8_t attr = !item.selectable ? box_.colours.unselectable
                       : current        ? box_.colours.current
                                        : box_.colours.item;
  int row, col;
  if (box_.orientation == MenuOrientation::kVertical) {
    row = r.top + item.pos;
    col = r.left + 2;
    console_.WriteAt(row, r.left + 1, PadRight(" " + item.text, r.width() - 2), attr);
  } else {
    row = r.top + 1;
    col = r.left + item.pos;
    console_.WriteAt(row, col, item.text, attr);
  }
  // The current item gets no letter colour, so its bar stays one colour; a letter position outside
  // the text is passed over.
  if (item.selectable && !current && item.letter_pos >= 1 &&
      item.letter_pos <= static_cast<int>(item.text.size())) {
    console_.WriteAt(row, col + item.letter_pos - 1, item.text.substr(item.letter_pos - 1, 1),
                     box_.colours.letter);
  }
}

void Menu::DrawItems() {
  for (size_t i = 0; i < items_.size(); ++i) DrawItem(i);
}

void Menu::DrawHelp() {
  if (box_.help_row < 1 || items_.empty()) return;
  // Padding to the full row wipes the rest of a longer help text shown before; substr cuts one
  // that is too long.
  console_.WriteAt(box_.help_row, 1, PadRight(items_[current_].help, kScreenCols).substr(0, 80),
                   box_.colours.help);
}

void Menu::DrawShadow(const Rect& r) {
  for (int row = r.top + 1; row <= r.bottom + 1; ++row) {
    console_.buffer().PaintAttr(row, r.right + 1, 2, box_.colours.shadow);
  }
  // For a box in columns 10 to 16 this paints columns 12 to 18, meeting the two side columns 17
  // and 18 at the corner.
  console_.buffer().PaintAttr(r.bottom + 1, r.left + 2, r.width(), box_.colours.shadow);
}

// Grows the frame from the centre of `r` to its full size, one step per step delay.
void Menu::OpenExpanding(const Rect& r) {
  // A 17 x 4 box gives 8 steps: seven smaller frames, each followed by a delay, then the full
  // frame, which Draw paints. Each smaller frame lies inside `r`, so the full one covers it.
  const int steps = std::max(1, std::max(r.width(), r.height()) / 2);
  for (int k = 1; k < steps; ++k) {
    const int w = std::max(2, r.width() * k / steps), h = std::max(2, r.height() * k / steps);
    const int left = r.left + (r.width() - w) / 2, top = r.top + (r.height() - h) / 2;
    DrawFrame(Rect{left, top, left + w - 1, top + h - 1});
    console_.Delay(box_.step_delay_ms);
  }
}

void Menu::Draw() {
  if (drawn_) return;
  // The snapshot must come before any painting, and the check above stops a second Draw from
  // saving the menu itself as background.
  under_ = console_.SaveScreen();
  const Rect r = BoxRect();
  if (box_.expanding) OpenExpanding(r);
  DrawFrame(r);
  if (!box_.header.empty()) {
    const int length = static_cast<int>(box_.header.size());
    console_.WriteAt(r.top, r.left + std::max(0, (r.width() - length) / 2), box_.header,
                     box_.colours.header);
  }
  if (box_.shadow) DrawShadow(r);
  drawn_ = true;
  DrawItems();
  DrawHelp();
}

// Only the menu's own cells are put back, so text written elsewhere since Draw survives. The
// bounds test comes before each use of under_, because a box may lie partly off the screen.
void Menu::Erase() {
  if (!drawn_) return;
  const Rect r = BoxRect();
  const int extra = box_.shadow ? 2 : 0;
  ScreenBuffer& screen = console_.buffer();
  for (int row = r.top; row <= r.bottom + (box_.shadow ? 1 : 0); ++row) {
    for (int col = r.left; col <= r.right + extra; ++col) {
      if (row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols) {
        screen.Set(row, col, under_[CellIndex(row, col)]);
      }
    }
  }
  // A header wider than the box runs on past its frame along the top row.
  const int header_end = r.left + static_cast<int>(box_.header.size()) - 1;
  // A 32-character header on a box in columns 10 to 16 ends at column 41, so columns 17 to 41 are
  // restored here.
  for (int col = std::max(r.right + 1, 1); col <= std::min(header_end, kScreenCols); ++col) {
    if (r.top >= 1 && r.top <= kScreenRows) screen.Set(r.top, col, under_[CellIndex(r.top, col)]);
  }
  if (box_.help_row >= 1 && box_.help_row <= kScreenRows) {
    for (int col = 1; col <= kScreenCols; ++col) {
      screen.Set(box_.help_row, col, under_[CellIndex(box_.help_row, col)]);
    }
  }
  drawn_ = false;
}

void Menu::Click() {
  if (!box_.sound) return;
  console_.Tone(kClickHz);
  console_.Delay(kClickMs);
  console_.Silence();
}

void Menu::MoveTo(size_t index) {
  if (index == current_) return;
  const size_t old = current_;
  // current_ changes before the redraws because DrawItem picks its colours by comparing with it.
  current_ = index;
  DrawItem(old);
  DrawItem(current_);
  DrawHelp();
  Click();
}

// Moves to the next (+1) or previous (-1) selectable item, wrapping round.
bool Menu::Move(int direction) {
  const int n = static_cast<int>(items_.size());
  for (int k = 1; k <= n; ++k) {
    // Adding n after the first remainder handles negatives: from item 0 of 10, going back gives
    // -1, then 9. At k = n the search is back at the current item; an empty list never reaches the
    // division.
    const int i = ((static_cast<int>(current_) + direction * k) % n + n) % n;
    if (items_[i].selectable) {
      MoveTo(static_cast<size_t>(i));
      return true;
    }
  }
  return false;
}

int Menu::FindLetter(uint8_t ch) const {
  const uint8_t wanted = UpCaseCp437(ch);
  // When two items share a letter, the first in display order wins.
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    if (!item.selectable || item.letter_pos < 1 ||
        item.letter_pos > static_cast<int>(item.text.size())) {
      continue;
    }
    if (UpCaseCp437(static_cast<uint8_t>(item.text[item.letter_pos - 1])) == wanted) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool Menu::IsExitKey(PcKey key) const {
  return std::find(exit_keys_.begin(), exit_keys_.end(), key) != exit_keys_.end();
}

MenuResult Menu::Run() {
  Draw();
  const CursorShape shape = console_.cursor_shape();
  console_.HiddenCursor();
  MenuResult result;
  while (true) {
    const PcKey key = console_.ReadPcKey();
    result.last_key = key.MenuByte();
    // Exit keys are tested first, so one that is also an arrow, Enter or a selection letter still
    // ends the run.
    if (IsExitKey(key)) break;
    if (!key.extended()) {
      if (key.ch == kKeyEnter || key.ch == kKeyEsc) break;
      const int found = FindLetter(key.ch);
      if (found >= 0) {
        MoveTo(static_cast<size_t>(found));
        break;
      }
      continue;
    }
    // A break inside this switch leaves only the switch, and the loop then reads the next key.
    switch (key.scan) {
      case kScanUp:
      case kScanLeft:
        Move(-1);
        break;
      case kScanDown:
      case kScanRight:
        Move(1);
        break;
      case kScanHome:
      case kScanEnd: {
        const bool home = key.scan == kScanHome;
        const int n = static_cast<int>(items_.size());
        for (int k = 0; k < n; ++k) {
          const int i = home ? k : n - 1 - k;
          if (items_[i].selectable) {
            MoveTo(static_cast<size_t>(i));
            break;
          }
        }
        break;
      }
      default:
        break;
    }
  }
  console_.SetCursorShape(shape);
  result.key = current_key();
  return result;
}

}  // namespace stockhand
