// The erased-items file's append: exact bytes, a torn tail cut off, the list's lock respected.
#include "parts/erased_items_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "inventory/test_support.h"
#include "shell/test_dir.h"

namespace stockhand {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

PartBytes Filled(uint8_t value) {
  PartBytes b{};
  b.fill(value);
  return b;
}

// The first and last byte of each copy are checked, so an overlap or a gap between the two records
// would show at kPartRecordSize - 1 or kPartRecordSize.
TEST(ErasedItemsFileTest, CopiesFollowOneAnotherByteForByteInANewFile) {
  TestDir dir;
  const std::string path = dir.Path("Deleted.dat");
  ASSERT_EQ(AppendErasedItem(path, Filled(1)), 0);
  ASSERT_EQ(AppendErasedItem(path, Filled(2)), 0);
  const std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 2u * kPartRecordSize);
  EXPECT_EQ(bytes.front(), 1);
  EXPECT_EQ(bytes[kPartRecordSize - 1], 1);
  EXPECT_EQ(bytes[kPartRecordSize], 2);
  EXPECT_EQ(bytes.back(), 2);
}

TEST(ErasedItemsFileTest, ATornTailIsCutSoTheNextCopyStartsOnARecord) {
  TestDir dir;
  const std::string path = dir.Path("Deleted.dat");
  // One whole record and 100 stray bytes. The append has to drop the 100 and write at offset
  // kPartRecordSize, so the file ends at exactly two records.
  std::vector<uint8_t> torn(kPartRecordSize + 100, 7);
  WriteBytes(path, torn);
  ASSERT_EQ(AppendErasedItem(path, Filled(9)), 0);
  const std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 2u * kPartRecordSize);
  EXPECT_EQ(bytes[kPartRecordSize - 1], 7);
  EXPECT_EQ(bytes[kPartRecordSize], 9);
}

TEST(ErasedItemsFileTest, AFileThatCannotBeOpenedGivesItsError) {
  TestDir dir;
  // The directory in the path is not there, so the open itself fails and its errno value comes
  // back as the result.
  EXPECT_EQ(AppendErasedItem(dir.Path("no-such-dir/Deleted.dat"), Filled(1)), ENOENT);
}

TEST(ErasedItemsFileTest, TheAppendWaitsWhileTheListHoldsTheFile) {
  TestDir dir;
  const std::string path = dir.Path("Deleted.dat");
  // The file must exist beforehand, because the open below does not create it.
  WriteBytes(path, {});
  const int list = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(list, 0);
  // An flock lock belongs to the open file description, so a second open in the same process is
  // kept out too and one test can play both sides.
  ASSERT_EQ(::flock(list, LOCK_EX), 0);
  // -1 stands for "not returned yet"; success is 0 and a failure is a positive errno value.
  std::atomic<int> result{-1};
  std::thread deleting([&] { result = AppendErasedItem(path, Filled(3)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The list would now empty the file: nothing may have been added meanwhile.
  EXPECT_EQ(ReadBytes(path).size(), 0u);
  EXPECT_EQ(result.load(), -1);
  ::flock(list, LOCK_UN);
  // The join comes before the last checks, so the result and the file size are read after the
  // append has ended.
  deleting.join();
  ::close(list);
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(ReadBytes(path).size(), size_t{kPartRecordSize});
}

}  // namespace
}  // namespace stockhand
