/*
 * Checks ErrorClassOf against a table of error codes and the class, 0 to 4 or 99, that each must
 * give.
 */
#include "isam/status.h"

#include <gtest/gtest.h>

namespace stockhand {
namespace {

// Many codes sit on both sides of a border between classes: 9910 gives 4 but 9911 gives 99, and
// 10413 gives 1 but 10414 gives 99.
TEST(ErrorClassTest, SortsCodesByTheClassTable) {
  struct Case {
    int code;
    int cls;
  } cases[] = {
      {0, 0},      {9900, 1},  {9903, 1},   {10200, 1}, {10299, 1},  {10410, 1},  {10413, 1},
      {10110, 2},  {10330, 2}, {10355, 2},  {10359, 2}, {10374, 2},  {10380, 2},  {10389, 2},
      {10397, 2},  {10001, 3}, {10009, 3},  {9901, 4},  {9902, 4},   {9904, 4},   {9910, 4},
      {10000, 4},  {10010, 4}, {10190, 4},  {10199, 4}, {10300, 4},  {10315, 4},  {10320, 4},
      {10340, 4},  {10356, 4}, {10375, 4},  {10379, 4}, {10390, 4},  {10398, 4},  {10411, 4},
      {10430, 4},  {9909, 4},  {9899, 99},  {9911, 99}, {10311, 99}, {10358, 99}, {10399, 99},
      {10414, 99}, {-1, 99},   {10331, 99},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorClassOf(c.code), c.cls) << c.code;
}

}  // namespace
}  // namespace stockhand
