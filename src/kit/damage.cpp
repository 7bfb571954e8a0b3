/*
 * Compares two screens in one pass, extending the newest span or opening another at each changed
 * cell.
 */
#include "kit/damage.h"

namespace stockhand {

std::vector<DamageSpan> ComputeDamage(const ScreenImage& shown, const ScreenImage& wanted,
                                      int join_gap) {
  std::vector<DamageSpan> spans;
  for (int row = 1; row <= kScreenRows; ++row) {
    bool open = false;
    for (int col = 1; col <= kScreenCols; ++col) {
      const int i = CellIndex(row, col);
      if (shown[i] == wanted[i]) continue;
      // The subtraction counts unchanged cells since the span: columns 10 and 13 give 2, which
      // joins when join_gap is 3, for length 4.
      if (open && col - (spans.back().col + spans.back().length) < join_gap) {
        spans.back().length = col - spans.back().col + 1;
      } else if (open && col == spans.back().col + spans.back().length) {
        ++spans.back().length;
      } else {
        spans.push_back(DamageSpan{row, col, 1});
        open = true;
      }
    }
  }
  return spans;
}

}  // namespace stockhand
