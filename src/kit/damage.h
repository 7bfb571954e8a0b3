// Which cells changed between what a terminal shows and what the buffer holds.
//
// The terminal backend sends only the changed cells, so the screen never flickers and a redraw of
// an unchanged screen costs nothing. The computation is pure and tested on its own.
#pragma once

#include <vector>

#include "kit/screen.h"

namespace stockhand {

// A run of changed cells on one row: columns col .. col + length - 1 (1-based).
struct DamageSpan {
  int row = 0;
  int col = 0;
  int length = 0;
  friend constexpr bool operator==(const DamageSpan&, const DamageSpan&) = default;
};

// The runs of cells where `wanted` differs from `shown`, row by row from the top, left to right.
// Two runs on one row separated by fewer than `join_gap` unchanged cells become one run (sending
// a few unchanged cells is cheaper than moving the terminal's cursor); 0 never joins.
std::vector<DamageSpan> ComputeDamage(const ScreenImage& shown, const ScreenImage& wanted,
                                      int join_gap = 0);

}  // namespace stockhand
