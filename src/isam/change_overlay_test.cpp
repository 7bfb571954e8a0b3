// Reads through the overlay's map while a change is open: its held blocks over the file's own
// bytes, and nothing the file's map cannot give (ReadAt then supplies the zeros past the file).
#include "isam/change_overlay.h"

#include <gtest/gtest.h>

#include <vector>

namespace stockhand {
namespace {

TEST(ChangeOverlayTest, MapReadsSeeTheHeldBlocksOverTheFile) {
  MemoryFileSystem fs;
  std::vector<uint8_t>& file = fs.Bytes("F");
  file.assign(3 * kOverlayBlock, 0);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i / kOverlayBlock + 1);
  std::unique_ptr<FileIo> base;
  ASSERT_EQ(fs.Open("F", &base), 0);
  ChangeOverlay overlay(std::move(base));
  // The change writes 0xC1 across the end of block 1 into block 2, and 0xC5 into block 5 (past
  // the file's end: blocks 3 and 4 are neither held nor in the file).
  const std::vector<uint8_t> over_1_2(200, 0xC1), in_5(16, 0xC5);
  size_t put = 0;
  ASSERT_EQ(overlay.WriteAt(2 * kOverlayBlock - 100, over_1_2.data(), over_1_2.size(), &put), 0);
  ASSERT_EQ(overlay.WriteAt(5 * kOverlayBlock, in_5.data(), in_5.size(), &put), 0);
  ASSERT_EQ(file[2 * kOverlayBlock - 100], 2);  // the file itself is untouched

  struct Case {
    const char* what;
    uint64_t offset;
    size_t n;
    bool mapped;
    std::vector<uint8_t> expected;  // from the map, or from ReadAt when not mapped
  };
  auto bytes = [](std::initializer_list<std::pair<size_t, uint8_t>> runs) {
    std::vector<uint8_t> v;
    for (auto [n, b] : runs) v.insert(v.end(), n, b);
    return v;
  };
  const Case cases[] = {
      {"a block not held", 10, 20, true, bytes({{20, 1}})},
      {"the file, then the change, in block 1", 2 * kOverlayBlock - 110, 20, true,
       bytes({{10, 2}, {10, 0xC1}})},
      {"the change across blocks 1 and 2, then the file", 2 * kOverlayBlock - 10, 120, true,
       bytes({{110, 0xC1}, {10, 3}})},
      {"a block past the file, not held", 3 * kOverlayBlock + 5, 10, false, bytes({{10, 0}})},
      {"the held block past the file", 5 * kOverlayBlock + 4, 12, true, bytes({{12, 0xC5}})},
      {"past the change's end", 5 * kOverlayBlock + 10, 10, false, bytes({{6, 0xC5}})},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> got(c.n, 0xEE);
    EXPECT_EQ(overlay.ReadFromMap(c.offset, got.data(), c.n), c.mapped) << c.what;
    if (!c.mapped) {
      size_t n = 0;
      ASSERT_EQ(overlay.ReadAt(c.offset, got.data(), c.n, &n), 0) << c.what;
      got.resize(n);
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
  overlay.Clear();  // given up: the file's bytes again, through the file's own map
  std::vector<uint8_t> got(20);
  EXPECT_TRUE(overlay.ReadFromMap(2 * kOverlayBlock - 110, got.data(), got.size()));
  EXPECT_EQ(got, bytes({{20, 2}}));
}

}  // namespace
}  // namespace stockhand
