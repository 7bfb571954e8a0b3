// Reads through a file's shared map: the real files and the in-memory ones answer alike, whether
// the file was grown or cut short through another handle after the map was made.
#include "isam/file_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "isam/test_support.h"

namespace stockhand {
namespace {

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(seed + i * 7);
  return bytes;
}

// One step on the file: it is written (by the first handle or, with `by_other`, a second one) or
// cut short through the second handle, then the first handle reads [read_at, read_at + read_n)
// through its map. Steps `real_only` need a file larger than the in-memory ones may grow.
struct MapStep {
  const char* what;
  bool by_other;
  bool real_only;
  uint64_t write_at;
  size_t write_n;  // 0: nothing written
  long cut_to;     // -1: not cut
  uint64_t read_at;
  size_t read_n;
  bool mapped;  // the map gives the bytes; else ReadAt gives `read_got` of them
  size_t read_got;
};

void RunSteps(FileSystem& fs, const std::string& path, bool real) {
  std::unique_ptr<FileIo> mine, other;
  ASSERT_EQ(fs.Create(path, &mine), 0);
  ASSERT_EQ(fs.Open(path, &other), 0);
  std::vector<uint8_t> file;  // what the file holds
  const MapStep steps[] = {
      {"the bytes written", false, false, 0, 100, -1, 0, 100, true, 100},
      {"a range past the end", false, false, 0, 0, -1, 50, 100, false, 50},
      {"bytes another handle appended", true, false, 100, 9000, -1, 8000, 1000, true, 1000},
      {"a range reaching one byte past the end", false, false, 0, 0, -1, 8100, 1001, false, 1000},
      {"bytes this handle appended", false, false, 9100, 500, -1, 9000, 600, true, 600},
      {"a file grown far past the first map", true, true, uint64_t{70} << 20, 64, -1,
       uint64_t{70} << 20, 64, true, 64},
      {"pages another handle cut away", true, false, 0, 0, 100, 8000, 1000, false, 0},
      {"the head the cut left", false, false, 0, 0, -1, 0, 100, true, 100},
  };
  for (const MapStep& s : steps) {
    if (s.real_only && !real) continue;
    if (s.write_n) {
      std::vector<uint8_t> bytes = Pattern(s.write_n, uint8_t(s.write_at));
      size_t put = 0;
      FileIo& writer = s.by_other ? *other : *mine;
      ASSERT_EQ(writer.WriteAt(s.write_at, bytes.data(), bytes.size(), &put), 0) << s.what;
      if (file.size() < s.write_at + s.write_n) file.resize(s.write_at + s.write_n, 0);
      std::memcpy(file.data() + s.write_at, bytes.data(), bytes.size());
    }
    if (s.cut_to >= 0) {
      ASSERT_EQ(other->Truncate(uint64_t(s.cut_to)), 0) << s.what;
      file.resize(size_t(s.cut_to));
    }
    std::vector<uint8_t> got(s.read_n, 0xEE);
    EXPECT_EQ(mine->ReadFromMap(s.read_at, got.data(), s.read_n), s.mapped) << s.what;
    size_t n = 0;
    if (!s.mapped) {
      ASSERT_EQ(mine->ReadAt(s.read_at, got.data(), s.read_n, &n), 0) << s.what;
      EXPECT_EQ(n, s.read_got) << s.what;
    }
    size_t compared = s.mapped ? s.read_n : n;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + long(compared),
                           file.begin() + long(s.read_at)))
        << s.what;
  }
}

TEST(MappedReadTest, RealAndMemoryFilesAnswerAlike) {
  TempDir dir;
  RunSteps(PosixFileSystem(), dir.File("F"), true);
  MemoryFileSystem memory;
  RunSteps(memory, "F", false);
}

}  // namespace
}  // namespace stockhand
