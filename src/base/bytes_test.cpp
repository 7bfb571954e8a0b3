/*
 * Checks the byte helpers against exact byte patterns, so that a change of the file format shows
 * up even where writing and reading still agree with each other.
 */
#include "base/bytes.h"

#include <gtest/gtest.h>

#include <array>

namespace stockhand {
namespace {

TEST(Bytes, IntegersAreLittleEndian) {
  std::array<uint8_t, 10> b{};
  PutU16(b.data(), 0x07D0);
  // -2 is 0xFFFFFFFE, stored as FE FF FF FF; its first two bytes read alone as 16 bits are again
  // -2.
  PutI32(b.data() + 2, -2);
  PutU32(b.data() + 6, 0x12345678);
  const std::array<uint8_t, 10> want{0xD0, 0x07, 0xFE, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(b, want);
  EXPECT_EQ(GetU16(b.data()), 0x07D0);
  EXPECT_EQ(GetI32(b.data() + 2), -2);
  EXPECT_EQ(GetU32(b.data() + 6), 0x12345678u);
  EXPECT_EQ(GetI16(b.data() + 2), -2);
}

TEST(Bytes, ShortStringsCarryTheirLengthAndFillTheTail) {
  std::array<uint8_t, 6> b;
  // A tail byte left unwritten would keep 0xAA.
  b.fill(0xAA);
  PutShortString(b.data(), 5, "AB", ' ');
  const std::array<uint8_t, 6> want{2, 'A', 'B', ' ', ' ', ' '};
  EXPECT_EQ(b, want);
  EXPECT_EQ(GetShortString(b.data(), 5), "AB");

  PutShortString(b.data(), 5, "TOOLONGTEXT");
  EXPECT_EQ(GetShortString(b.data(), 5), "TOOLO");
}

TEST(Bytes, DamagedLengthByteIsClampedToTheField) {
  // Length 200 is cut to the capacity of 3.
  const std::array<uint8_t, 4> b{200, 'x', 'y', 'z'};
  EXPECT_EQ(GetShortString(b.data(), 3), "xyz");
}

}  // namespace
}  // namespace stockhand
