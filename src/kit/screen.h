// The 80 x 25 text screen held in memory: the equivalent of PC text-mode video memory.
//
// Each cell is a CP437 character byte and a PC attribute byte (low nibble foreground, bits 4-6
// background, bit 7 blink). Rows and columns are 1-based, row 1 at the top, column 1 at the left.
// Writes outside the screen are clipped; reads outside it give a blank cell in attribute 7.
// Nothing here touches a terminal: a Backend shows the buffer (see backend.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace stockhand {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr uint8_t kDefaultAttr = 0x07;  // light grey on black

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kDefaultAttr;
  friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

// Attribute from colours: foreground 0..15, background 0..7, blink.
constexpr uint8_t MakeAttr(int fg, int bg, bool blink = false) {
  return static_cast<uint8_t>((fg & 0x0F) | ((bg & 0x07) << 4) | (blink ? 0x80 : 0));
}
constexpr int AttrForeground(uint8_t attr) {
  return attr & 0x0F;
}
constexpr int AttrBackground(uint8_t attr) {
  return (attr >> 4) & 0x07;
}
constexpr bool AttrBlink(uint8_t attr) {
  return (attr & 0x80) != 0;
}

// A rectangle of the screen, 1-based and inclusive.
struct Rect {
  int left = 1;
  int top = 1;
  int right = kScreenCols;
  int bottom = kScreenRows;
  constexpr int width() const { return right - left + 1; }
  constexpr int height() const { return bottom - top + 1; }
  constexpr bool Contains(int row, int col) const {
    return row >= top && row <= bottom && col >= left && col <= right;
  }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};
inline constexpr Rect kWholeScreen{};

// A copy of the whole screen (row-major, cell (r, c) at index (r-1)*80 + (c-1)) or of one row.
using ScreenImage = std::array<Cell, kScreenRows * kScreenCols>;
using RowImage = std::array<Cell, kScreenCols>;

class ScreenBuffer {
 public:
  // All blanks in attribute 7.
  ScreenBuffer();

  // The cell at (row, col); a blank in attribute 7 outside the screen.
  Cell At(int row, int col) const;
  // Sets one cell; ignored outside the screen.
  void Set(int row, int col, Cell cell);
  // Writes `text` from (row, col) to the right in `attr`, clipped at column 80 (no wrapping).
  void WriteAt(int row, int col, std::string_view text, uint8_t attr);
  // Changes only the attribute of `count` cells from (row, col), clipped at column 80.
  void PaintAttr(int row, int col, int count, uint8_t attr);
  // Fills the rectangle (clipped to the screen) with `cell`.
  void Fill(const Rect& rect, Cell cell);
  // Moves the rows top+1..bottom of `rect` up one row and blanks its bottom row with `blank`.
  void ScrollUp(const Rect& rect, Cell blank);

  // The characters of `count` cells from (row, col) as a CP437 string, clipped to columns
  // 1..80 (blanks for a row off the screen).
  std::string Text(int row, int col, int count) const;
  // All 80 characters of `row`.
  std::string RowText(int row) const { return Text(row, 1, kScreenCols); }

  const ScreenImage& image() const { return cells_; }
  void SetImage(const ScreenImage& image) { cells_ = image; }
  RowImage Row(int row) const;
  void SetRow(int row, const RowImage& cells);

 private:
  ScreenImage cells_;
};

// A screen position held to -1000..1000: anything beyond is as far off the screen, and sums of
// held positions and on-screen widths cannot overflow.
constexpr int HoldPosition(int64_t position) {
  return position < -1000 ? -1000 : (position > 1000 ? 1000 : static_cast<int>(position));
}

// Index of (row, col) in a ScreenImage. REQUIRES: 1 <= row <= 25, 1 <= col <= 80.
constexpr int CellIndex(int row, int col) {
  return (row - 1) * kScreenCols + (col - 1);
}

}  // namespace stockhand
