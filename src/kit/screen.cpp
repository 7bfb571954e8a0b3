/*
 * Holds the screen's cells and clips what is drawn to the 80 x 25 grid. CellIndex does no range
 * check, so the code here limits rows and columns before it indexes the array. Single cells go
 * through OnScreen, horizontal runs through OnScreenRun, and rectangles have their edges clamped.
 * Text, Row and SetRow build on At and Set and inherit their handling of positions off the screen.
 */
#include "kit/screen.h"

#include <algorithm>

namespace stockhand {

namespace {
bool OnScreen(int row, int col) {
  return row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols;
}
}  // namespace

ScreenBuffer::ScreenBuffer() {
  cells_.fill(Cell{});
}

Cell ScreenBuffer::At(int row, int col) const {
  return OnScreen(row, col) ? cells_[CellIndex(row, col)] : Cell{};
}

void ScreenBuffer::Set(int row, int col, Cell cell) {
  if (OnScreen(row, col)) cells_[CellIndex(row, col)] = cell;
}

// The columns of a run of `count` cells from `col` that lie on the screen: first..last (empty
// when first > last). Worked in 64 bits, so that a far-off column or count cannot overflow.
struct ColumnRun {
  int first;
  int last;
};
static ColumnRun OnScreenRun(int col, int64_t count) {
  const int64_t first = std::max<int64_t>(col, 1);
  const int64_t last = std::min<int64_t>(static_cast<int64_t>(col) + count - 1, kScreenCols);
  // A count of zero or less, or a run wholly off one side, becomes 1..0, so the callers' loops do
  // nothing. Returning early also keeps the casts to int within 1..80.
  return first > last ? ColumnRun{1, 0}
                      : ColumnRun{static_cast<int>(first), static_cast<int>(last)};
}

void ScreenBuffer::WriteAt(int row, int col, std::string_view text, uint8_t attr) {
  if (row < 1 || row > kScreenRows) return;
  const ColumnRun run = OnScreenRun(col, static_cast<int64_t>(text.size()));
  for (int c = run.first; c <= run.last; ++c) {
    // The index counts from the unclipped column, so text cut at the left loses its first
    // characters: "ABCDE" at column -2 gives the run 1..2 and shows D and E (indexes 3 and 4).
    cells_[CellIndex(row, c)] =
        Cell{static_cast<uint8_t>(text[c - static_cast<int64_t>(col)]), attr};
  }
}

void ScreenBuffer::PaintAttr(int row, int col, int count, uint8_t attr) {
  if (row < 1 || row > kScreenRows) return;
  const ColumnRun run = OnScreenRun(col, count);
  for (int c = run.first; c <= run.last; ++c) cells_[CellIndex(row, c)].attr = attr;
}

void ScreenBuffer::Fill(const Rect& rect, Cell cell) {
  const int top = std::max(rect.top, 1), bottom = std::min(rect.bottom, kScreenRows);
  const int left = std::max(rect.left, 1), right = std::min(rect.right, kScreenCols);
  // A rectangle that is inverted or wholly off the screen leaves an empty range here, and nothing
  // is filled.
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) cells_[CellIndex(r, c)] = cell;
  }
}

void ScreenBuffer::ScrollUp(const Rect& rect, Cell blank) {
  const int top = std::max(rect.top, 1), bottom = std::min(rect.bottom, kScreenRows);
  const int left = std::max(rect.left, 1), right = std::min(rect.right, kScreenCols);
  // Runs from the top down so that each row is read before it is overwritten; the other way round,
  // the bottom row would be copied into every row.
  for (int r = top; r < bottom; ++r) {
    for (int c = left; c <= right; ++c) cells_[CellIndex(r, c)] = cells_[CellIndex(r + 1, c)];
  }
  Fill(Rect{left, bottom, right, bottom}, blank);
}

std::string ScreenBuffer::Text(int row, int col, int count) const {
  std::string out;
  const ColumnRun run = OnScreenRun(col, count);
  // At supplies blanks for a row off the screen, so the length depends on the columns alone:
  // Text(0, 1, 3) is three blanks.
  for (int c = run.first; c <= run.last; ++c) out.push_back(static_cast<char>(At(row, c).ch));
  return out;
}

RowImage ScreenBuffer::Row(int row) const {
  RowImage out;
  for (int c = 1; c <= kScreenCols; ++c) out[c - 1] = At(row, c);
  return out;
}

void ScreenBuffer::SetRow(int row, const RowImage& cells) {
  for (int c = 1; c <= kScreenCols; ++c) Set(row, c, cells[c - 1]);
}

}  // namespace stockhand
