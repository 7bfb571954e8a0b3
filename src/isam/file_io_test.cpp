// Reads and writes through a file's shared map: the real files and the in-memory ones answer
// alike, whether the file was grown or cut short through another handle after the map was
// made. A prefetch brings the range asked into the operating system's cache and changes
// nothing else.
#include "isam/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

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

// Writes through a file's map: one step writes (through the map, or with a call by `by_other`,
// a second handle) or cuts the file through the second handle, then the first handle writes
// [map_at, map_at + map_n) through its map. Whatever the map took, the second handle reads with
// a call at once (no sync), and the file's size is never changed by a map write.
struct MapWriteStep {
  const char* what;
  uint64_t other_write_at;
  size_t other_write_n;  // 0: nothing written by the other handle
  long cut_to;           // -1: not cut
  uint64_t map_at;
  size_t map_n;
  bool written;  // the map takes the bytes; else nothing of them is in the file
};

void RunWriteSteps(FileSystem& fs, const std::string& path) {
  std::unique_ptr<FileIo> mine, other;
  ASSERT_EQ(fs.Create(path, &mine), 0);
  ASSERT_EQ(fs.Open(path, &other), 0);
  std::vector<uint8_t> file = Pattern(20000, 1);
  size_t put = 0;
  ASSERT_EQ(mine->WriteAt(0, file.data(), file.size(), &put), 0);
  const MapWriteStep steps[] = {
      {"bytes inside the file", 0, 0, -1, 100, 300, true},
      {"the file's last byte", 0, 0, -1, 19999, 1, true},
      {"a range reaching one byte past the end", 0, 0, -1, 19900, 101, false},
      {"a range past the end", 0, 0, -1, 30000, 10, false},
      {"across bytes another handle appended, once the file was asked", 20000, 5000, -1, 19000,
       2000, true},
      {"pages another handle cut away", 0, 0, 5000, 12288, 100, false},
      {"bytes inside what the cut left, once the file was asked", 0, 0, -1, 10, 100, true},
  };
  uint8_t seed = 50;
  for (const MapWriteStep& s : steps) {
    if (s.other_write_n) {
      std::vector<uint8_t> bytes = Pattern(s.other_write_n, seed++);
      ASSERT_EQ(other->WriteAt(s.other_write_at, bytes.data(), bytes.size(), &put), 0) << s.what;
      file.resize(std::max(file.size(), s.other_write_at + s.other_write_n));
      std::copy(bytes.begin(), bytes.end(), file.begin() + long(s.other_write_at));
    }
    if (s.cut_to >= 0) {
      ASSERT_EQ(other->Truncate(uint64_t(s.cut_to)), 0) << s.what;
      file.resize(size_t(s.cut_to));
    }
    if (s.written) {  // the handle learns the size the file has now, as the engine would
      uint64_t size = 0;
      ASSERT_EQ(mine->Size(&size), 0);
    }
    std::vector<uint8_t> bytes = Pattern(s.map_n, seed++);
    EXPECT_EQ(mine->WriteToMap(s.map_at, bytes.data(), bytes.size()), s.written) << s.what;
    if (s.written) std::copy(bytes.begin(), bytes.end(), file.begin() + long(s.map_at));
    uint64_t size = 0;
    ASSERT_EQ(other->Size(&size), 0);
    EXPECT_EQ(size, file.size()) << s.what;
    std::vector<uint8_t> now(file.size() + 1);
    size_t got = 0;
    ASSERT_EQ(other->ReadAt(0, now.data(), now.size(), &got), 0) << s.what;
    now.resize(got);
    EXPECT_TRUE(now == file) << s.what;
  }
}

TEST(MappedWriteTest, RealAndMemoryFilesAnswerAlike) {
  TempDir dir;
  RunWriteSteps(PosixFileSystem(), dir.File("F"));
  MemoryFileSystem memory;
  RunWriteSteps(memory, "F");
}

// Through the fault-injecting file system a map write and the write call that follows its
// refusal are one transfer: when it is the one to fail, its torn bytes (never all) reach the
// file through the map and the write call fails; a map write refused past the end of the file
// lets its write call through and is counted once, so the next transfer is the one that fails.
TEST(MappedWriteTest, TheFaultFileSystemFailsAMapWriteAsOneTransfer) {
  struct Case {
    const char* what;
    uint64_t at;
    size_t n;
    size_t torn;
    long fail_at;
    bool mapped;            // WriteToMap answers true
    int call_error;         // what the write call after a refusal returns
    size_t bytes_in;        // of the n bytes, how many the file holds afterwards
    int next_write_error;   // the next write call afterwards (counted on)
  } cases[] = {
      {"inside the file, not failed", 100, 200, 0, 5, true, 0, 200, 0},
      {"inside the file, failed", 100, 200, 0, 1, false, EIO, 0, 0},
      {"inside the file, failed after a torn part", 100, 200, 64, 1, false, EIO, 64, 0},
      {"torn bytes never make the whole write", 100, 200, 500, 1, false, EIO, 199, 0},
      {"past the end, its write call let through", 4000, 200, 0, 2, false, 0, 200, EIO},
  };
  for (const Case& c : cases) {
    MemoryFileSystem memory;
    FaultFileSystem faults(memory);
    std::unique_ptr<FileIo> file;
    ASSERT_EQ(faults.Create("F", &file), 0);
    const std::vector<uint8_t> before = Pattern(4096, 9);
    size_t put = 0;
    ASSERT_EQ(file->WriteAt(0, before.data(), before.size(), &put), 0);
    faults.SetTornBytes(c.torn);
    faults.Arm(c.fail_at, false);
    std::vector<uint8_t> bytes(c.n, 0xAB);
    bool mapped = file->WriteToMap(c.at, bytes.data(), bytes.size());
    EXPECT_EQ(mapped, c.mapped) << c.what;
    if (!mapped) {
      EXPECT_EQ(file->WriteAt(c.at, bytes.data(), bytes.size(), &put), c.call_error) << c.what;
    }
    const std::vector<uint8_t>& now = memory.Bytes("F");
    size_t in = 0;
    while (c.at + in < now.size() && in < c.n && now[c.at + in] == 0xAB) ++in;
    EXPECT_EQ(in, c.bytes_in) << c.what;
    uint8_t one = 1;
    EXPECT_EQ(file->WriteAt(0, &one, 1, &put), c.next_write_error) << c.what;
  }
}

// Pages of [from, to) of the file at path that are not in the operating system's cache, or -1
// when that cannot be asked.
long UncachedPages(const std::string& path, uint64_t from, uint64_t to) {
  const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  off_t size = lseek(fd, 0, SEEK_END);
  void* map = size > 0 ? mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
  long missing = -1;
  if (map != MAP_FAILED) {
    std::vector<unsigned char> in((size_t(size) + page - 1) / page);
    if (mincore(map, size_t(size), in.data()) == 0) {
      missing = 0;
      for (uint64_t p = from / page; p * page < to; ++p) missing += (in[p] & 1) ? 0 : 1;
    }
    munmap(map, size_t(size));
  }
  close(fd);
  return missing;
}

// Drops the file's pages from the operating system's cache; false when the machine keeps them.
bool DropFromCache(const std::string& path, uint64_t size) {
  int fd = open(path.c_str(), O_RDONLY);
  bool dropped = fd >= 0 && fsync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
  if (fd >= 0) close(fd);
  return dropped && UncachedPages(path, 0, size) > 0;
}

// On a real file whose pages were dropped, a prefetch leaves every page of the range it asked
// (cut at the end of the file) in the cache, also where the head of the file was cached before,
// and none of them changes a byte or the size. The same calls on an in-memory file and through
// the fault-injecting file system change nothing either, and are never counted as transfers
// there (the fault loops would otherwise fail other calls than they mean to).
TEST(PrefetchTest, BringsTheRangeIntoTheCacheAndChangesNothing) {
  const size_t kSize = (size_t{1} << 20) + 100;  // not a whole number of pages
  const std::vector<uint8_t> bytes = Pattern(kSize, 3);
  struct Case {
    const char* what;
    uint64_t cached_head;  // bytes read (so cached) before the prefetch
    uint64_t offset, length;
    uint64_t cached_from, cached_to;  // must be in the cache afterwards
  } cases[] = {
      {"the whole file, asked for more than it holds", 0, 0, UINT64_MAX, 0, kSize},
      {"a range inside, off the page bounds", 0, 5000, 300000, 5000, 305000},
      {"the whole file behind a cached head", 65536, 0, kSize, 0, kSize},
      {"the tail of the file", 0, kSize - 10, 1000, kSize - 10, kSize},
      {"a range past the end", 0, kSize + 10, 100, 0, 0},
      {"nothing", 0, 0, 0, 0, 0},
  };
  TempDir dir;
  const std::string path = dir.File("F");
  std::unique_ptr<FileIo> file;
  ASSERT_EQ(PosixFileSystem().Create(path, &file), 0);
  size_t put = 0;
  ASSERT_EQ(file->WriteAt(0, bytes.data(), kSize, &put), 0);
  MemoryFileSystem memory;
  FaultFileSystem faults(memory);
  std::unique_ptr<FileIo> in_memory;
  ASSERT_EQ(faults.Create("F", &in_memory), 0);
  ASSERT_EQ(in_memory->WriteAt(0, bytes.data(), kSize, &put), 0);
  faults.Arm(1, true);  // the very next transfer would fail
  for (const Case& c : cases) {
    if (!DropFromCache(path, kSize)) GTEST_SKIP() << "this machine keeps the file cached";
    std::vector<uint8_t> head(c.cached_head);
    size_t got = 0;
    ASSERT_EQ(file->ReadAt(0, head.data(), head.size(), &got), 0) << c.what;
    file->Prefetch(c.offset, c.length);
    in_memory->Prefetch(c.offset, c.length);
    EXPECT_EQ(UncachedPages(path, c.cached_from, c.cached_to), 0) << c.what;
    EXPECT_EQ(faults.calls(), 0) << c.what;
    std::vector<uint8_t> now(kSize + 1);
    uint64_t size = 0;
    ASSERT_EQ(file->Size(&size), 0);
    ASSERT_EQ(file->ReadAt(0, now.data(), now.size(), &got), 0) << c.what;
    EXPECT_EQ(size, kSize) << c.what;
    EXPECT_TRUE(got == kSize && std::equal(bytes.begin(), bytes.end(), now.begin())) << c.what;
    EXPECT_EQ(memory.Bytes("F"), bytes) << c.what;
  }
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Preparing a range for map writes changes no byte and raises no signal, wherever the range lies
// (past the end, over pages another handle cut away); inside the file it spares the map writes
// that follow their faults: one a page without it, next to none with it.
TEST(PrepareMapWritesTest, TakesThePagesAheadAndChangesNothing) {
  constexpr size_t kPages = 64, kPage = 4096;
  TempDir dir;
  struct Case {
    const char* what;
    long cut_to;  // -1: not cut by the other handle first
    uint64_t offset, length;
    bool taken;  // the writes that follow over [offset, offset + length) fault less
  } cases[] = {
      {"the whole file", -1, 0, kPages * kPage, true},
      {"a range off the page bounds", -1, 100, 20 * kPage, true},
      {"a range reaching past the end", -1, kPage, kPages * kPage, false},
      {"a range past the end", -1, kPages * kPage + 10, 100, false},
      {"pages another handle cut away", 8 * kPage, 0, kPages * kPage, false},
      {"nothing", -1, 0, 0, false},
  };
  for (const Case& c : cases) {
    for (bool hint : {false, true}) {
      const std::string path = dir.File(std::string(c.what) + (hint ? "-hint" : ""));
      std::unique_ptr<FileIo> file, other;
      ASSERT_EQ(PosixFileSystem().Create(path, &file), 0);
      ASSERT_EQ(PosixFileSystem().Open(path, &other), 0);
      // Appended a page at a time, as records are: the system's cache holds the pages singly
      // (a large write may take them in larger pieces, which a fault maps whole).
      std::vector<uint8_t> bytes = Pattern(kPages * kPage, 9);
      for (size_t at = 0; at < bytes.size(); at += kPage) {
        size_t put = 0;
        ASSERT_EQ(file->WriteAt(at, &bytes[at], kPage, &put), 0);
      }
      if (c.cut_to >= 0) {
        ASSERT_EQ(other->Truncate(uint64_t(c.cut_to)), 0);
        bytes.resize(size_t(c.cut_to));
      }
      if (hint) file->PrepareMapWrites(c.offset, c.length);
      std::vector<uint8_t> now(kPages * kPage + 1);
      size_t got = 0;
      ASSERT_EQ(other->ReadAt(0, now.data(), now.size(), &got), 0) << c.what;
      now.resize(got);
      EXPECT_TRUE(now == bytes) << c.what;
      if (!c.taken) continue;
      // One byte a page, written back as it was, through the map.
      long before = MinorFaults();
      for (uint64_t at = c.offset; at < c.offset + c.length; at += kPage)
        ASSERT_TRUE(file->WriteToMap(at, &bytes[at], 1)) << c.what;
      long faults = MinorFaults() - before;
      long pages = long(c.length / kPage);
      if (hint) {
        EXPECT_LT(faults, pages / 4) << c.what;
      } else if (faults < pages / 2) {
        GTEST_SKIP() << "this system maps these pages without a fault each";
      }
    }
  }
}

}  // namespace
}  // namespace stockhand
