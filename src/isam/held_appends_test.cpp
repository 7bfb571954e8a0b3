#include "isam/held_appends.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

namespace stockhand {
namespace {

// Counts the write calls that reach the file under the handle (a map write is no call).
class CountingFile : public ForwardingFile {
 public:
  CountingFile(std::unique_ptr<FileIo> inner, long* writes)
      : ForwardingFile(std::move(inner)), writes_(writes) {}
  int WriteAt(uint64_t offset, const void* buf, size_t n, size_t* put) override {
    ++*writes_;
    return ForwardingFile::WriteAt(offset, buf, n, put);
  }

 private:
  long* writes_;
};

struct Fixture {
  MemoryFileSystem fs;
  FaultFileSystem faults{fs};
  long writes = 0;
  std::unique_ptr<HeldAppendsFile> held;
  Fixture() {
    fs.Bytes("F") = std::vector<uint8_t>(300, 'f');
    std::unique_ptr<FileIo> file;
    EXPECT_EQ(faults.Open("F", &file), 0);
    held =
        std::make_unique<HeldAppendsFile>(std::make_unique<CountingFile>(std::move(file), &writes));
  }
  const std::vector<uint8_t>& on_file() { return fs.Bytes("F"); }
  std::vector<uint8_t> Logical() {
    uint64_t size = 0;
    EXPECT_EQ(held->Size(&size), 0);
    std::vector<uint8_t> out(size);
    size_t got = 0;
    EXPECT_EQ(held->ReadAt(0, out.data(), out.size(), &got), 0);
    EXPECT_EQ(got, out.size());
    return out;
  }
};

void Write(HeldAppendsFile& f, uint64_t offset, const std::string& s) {
  size_t put = 0;
  ASSERT_EQ(f.WriteAt(offset, s.data(), s.size(), &put), 0);
  ASSERT_EQ(put, s.size());
}

// The same writes, reads and flushes on a plain file and behind the handle, holding turned on
// and off at random: the handle always reads as the plain file (H1), the file under it holds
// exactly the plain file's bytes below the held ones, and a flush, a sync, a truncation or a
// write with holding off leaves it equal to the plain file (H2).
TEST(HeldAppendsTest, ReadsAsThePlainFileAndPutsTheSameBytesOnIt) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    Fixture fx;
    std::vector<uint8_t> plain = fx.on_file();
    std::mt19937 random(seed);
    for (int step = 0; step < 200; ++step) {
      int op = static_cast<int>(random() % 10);
      uint64_t size = plain.size();
      uint64_t offset = random() % (size + 600);
      size_t n = 1 + random() % 700;
      std::vector<uint8_t> bytes(n);
      for (auto& b : bytes) b = static_cast<uint8_t>(random());
      bool emptied = false;  // the op must have put every held byte on the file
      if (op <= 4) {         // a write anywhere, past the end too
        size_t put = 0;
        ASSERT_EQ(fx.held->WriteAt(offset, bytes.data(), n, &put), 0);
        ASSERT_EQ(put, n);
        if (plain.size() < offset + n) plain.resize(offset + n, 0);
        std::copy(bytes.begin(), bytes.end(), plain.begin() + static_cast<long>(offset));
        emptied = !fx.held->holding();
      } else if (op == 5) {  // a map write: only inside the logical file
        bool inside = offset + n <= size;
        bool written = fx.held->WriteToMap(offset, bytes.data(), n);
        if (written)
          std::copy(bytes.begin(), bytes.end(), plain.begin() + static_cast<long>(offset));
        ASSERT_TRUE(!written || inside) << "seed " << seed << " step " << step;
      } else if (op == 6) {
        fx.held->SetHolding(random() % 3 != 0);
      } else if (op == 7) {
        ASSERT_EQ(random() % 2 ? fx.held->Flush() : fx.held->Sync(), 0);
        emptied = true;
      } else if (op == 8) {
        uint64_t to = random() % (size + 100);
        ASSERT_EQ(fx.held->Truncate(to), 0);
        plain.resize(to, 0);
        emptied = true;
      } else {  // reads of a range, through the map and by call
        std::vector<uint8_t> a(n), b(n);
        size_t got = 0;
        ASSERT_EQ(fx.held->ReadAt(offset, a.data(), n, &got), 0);
        size_t want = offset >= size ? 0 : std::min<uint64_t>(n, size - offset);
        ASSERT_EQ(got, want);
        ASSERT_TRUE(std::equal(a.begin(), a.begin() + static_cast<long>(got),
                               plain.begin() + static_cast<long>(std::min(offset, size))));
        bool mapped = fx.held->ReadFromMap(offset, b.data(), n);
        ASSERT_EQ(mapped, offset + n <= size) << "seed " << seed << " step " << step;
        if (mapped) {
          ASSERT_TRUE(std::equal(b.begin(), b.end(), a.begin()));
        }
      }
      ASSERT_EQ(fx.Logical(), plain) << "seed " << seed << " step " << step << " op " << op;
      std::vector<uint8_t> below(
          plain.begin(), plain.begin() + static_cast<long>(plain.size() - fx.held->held_bytes()));
      ASSERT_EQ(fx.on_file(), below) << "seed " << seed << " step " << step << " op " << op;
      if (emptied) {
        ASSERT_EQ(fx.held->held_bytes(), 0u) << "seed " << seed << " step " << step;
      }
    }
    ASSERT_EQ(fx.held->Flush(), 0);
    EXPECT_EQ(fx.on_file(), plain) << "seed " << seed;
  }
}

// Appends while holding make no write call, however many and wherever they start (a commit's
// piece of a growing block starts inside the file and goes there through the map); the flush
// puts them all on in one call.
TEST(HeldAppendsTest, AppendsWhileHoldingMakeNoCallUntilTheFlush) {
  Fixture fx;
  fx.held->SetHolding(true);
  Write(*fx.held, 300, std::string(236, 'a'));
  Write(*fx.held, 200, std::string(400, 'b'));  // from inside the file past its end
  Write(*fx.held, 900, std::string(50, 'c'));   // past a gap
  EXPECT_TRUE(fx.held->WriteToMap(100, std::string(10, 'd').data(), 10));  // inside the file
  EXPECT_TRUE(fx.held->WriteToMap(290, std::string(20, 'e').data(), 20));  // across the end
  EXPECT_EQ(fx.writes, 0);
  EXPECT_EQ(fx.on_file().size(), 300u);
  EXPECT_EQ(fx.held->held_bytes(), 650u);
  ASSERT_EQ(fx.held->Flush(), 0);
  EXPECT_EQ(fx.writes, 1);
  std::vector<uint8_t> want(950, 0);
  std::fill(want.begin(), want.begin() + 300, 'f');
  std::fill(want.begin() + 200, want.begin() + 600, 'b');
  std::fill(want.begin() + 900, want.end(), 'c');
  std::fill(want.begin() + 100, want.begin() + 110, 'd');
  std::fill(want.begin() + 290, want.begin() + 310, 'e');
  EXPECT_EQ(fx.on_file(), want);
}

// H3: a flush that fails, torn part way or not at all written, keeps every held byte and
// reports the failure; the next one puts them all on.
TEST(HeldAppendsTest, AFailedFlushKeepsTheBytesForTheNext) {
  for (size_t torn : {size_t{0}, size_t{100}}) {
    Fixture fx;
    fx.held->SetHolding(true);
    Write(*fx.held, 300, std::string(500, 'a'));
    fx.faults.SetTornBytes(torn);
    fx.faults.Arm(1, false);
    EXPECT_EQ(fx.held->Sync(), EIO) << torn;
    EXPECT_EQ(fx.held->held_bytes(), 500u) << torn;
    EXPECT_EQ(fx.Logical().size(), 800u) << torn;
    fx.faults.Disarm();
    ASSERT_EQ(fx.held->Flush(), 0) << torn;
    std::vector<uint8_t> want(800, 'a');
    std::fill(want.begin(), want.begin() + 300, 'f');
    EXPECT_EQ(fx.on_file(), want) << torn;
  }
}

// Past kFlushAt the write that reaches it puts the held bytes on, so that memory stays bounded.
TEST(HeldAppendsTest, AMegabyteHeldGoesOnAtOnce) {
  Fixture fx;
  fx.held->SetHolding(true);
  std::string record(236, 'r');
  uint64_t end = 300;
  while (fx.writes == 0) {
    ASSERT_LT(end, 300 + HeldAppendsFile::kFlushAt + record.size());
    Write(*fx.held, end, record);
    end += record.size();
  }
  EXPECT_EQ(fx.held->held_bytes(), 0u);
  EXPECT_EQ(fx.on_file().size(), end);
}

}  // namespace
}  // namespace stockhand
