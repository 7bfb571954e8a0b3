/*
 * Drives RunStockhandDb in process with string streams and compares its exit codes and printed
 * text. The fixture builds a small keyed file through the engine and closes it before the test
 * body starts, so commands and plain file writes can both get at it. Tests that need other
 * contents build a second file in the same temporary directory.
 */
#include "db_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <sstream>
#include <tuple>

#include "base/bytes.h"
#include "isam/engine.h"
#include "isam/test_support.h"

namespace stockhand {
namespace {

// Provides a file with two live records and one freed slot, so that a dump has both index entries
// and a free chain to show. The engine's state is shared by the whole process, hence the reset
// before and after each test.
class DbCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineForTest();
    EngineStartWithBudget(16 * kPageBufferBytes);
    name_ = dir_.File("T");  // any keyed file: the store's own get their own tests
    KeyedFile* f = nullptr;
    CreateKeyedFile(f, name_, 236, 2, MakeKeyTable({{20, false}, {30, true}}));
    ASSERT_TRUE(EngineOk());
    LockFile(f);
    std::vector<uint8_t> record(236, 0);
    // The records get the numbers 1, 2 and 3 in this order. 1-B is therefore record 1 and 1-A
    // record 2, so key order differs from record order and the dump test can tell them apart.
    for (const char* part : {"1-B", "1-A", "2-C"}) {
      int32_t ref = 0;
      InsertRecord(f, ref, record.data());
      InsertKey(f, 1, ref, part);
      InsertKey(f, 2, ref, "BOLT");
    }
    // Both index entries of record 3 go before the record does; left behind, they would point at a
    // freed slot and the file would not be sound.
    RemoveKey(f, 1, 3, "2-C");
    RemoveKey(f, 2, 3, "BOLT");
    RemoveRecord(f, 3);
    UnlockFile(f);
    CloseKeyedFile(f);
    ASSERT_TRUE(EngineOk());
  }
  void TearDown() override { ResetEngineForTest(); }
  int Run(std::vector<std::string> args) {
    // Emptying both streams first lets a test call Run twice and see only the output of the latest
    // call.
    out_.str("");
    err_.str("");
    std::istringstream in(in_);
    return RunStockhandDb(args, in, out_, err_);
  }

  TempDir dir_;
  std::string name_;
  std::string in_;  // standard input of the command
  std::ostringstream out_, err_;
};

TEST_F(DbCommandTest, CheckIsQuietOnASoundFile) {
  EXPECT_EQ(Run({"check", name_}), 0);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(DbCommandTest, DumpListsHeadersChainsThenEntriesInKeyOrder) {
  EXPECT_EQ(Run({"dump", name_}), 0);
  std::string dump = out_.str();
  EXPECT_NE(dump.find("data: first free 3, free count 1, slots used 3, record length 236"),
            std::string::npos);
  EXPECT_NE(dump.find("data free chain: 3\n"), std::string::npos);
  // 1-A is listed first although it was inserted second; the two BOLT entries share a key and
  // follow by record number.
  size_t entries = dump.find("1\t\"1-A\"\t2\n1\t\"1-B\"\t1\n2\t\"BOLT\"\t1\n2\t\"BOLT\"\t2\n");
  ASSERT_NE(entries, std::string::npos) << dump;
  EXPECT_GT(entries, dump.find("index 2: key length 30"));
}

TEST_F(DbCommandTest, CheckListsEachProblemAndFails) {
  {
    // Mode r+b changes bytes in place, where wb would empty the index first.
    std::FILE* ix = std::fopen((name_ + ".IX").c_str(), "r+b");
    ASSERT_NE(ix, nullptr);
    uint8_t bad[2];
    PutU16(bad, 70);  // page 1 of index 1 claims 70 entries
    std::fseek(ix, 4228, SEEK_SET);
    std::fwrite(bad, 1, 2, ix);
    std::fclose(ix);
  }
  EXPECT_EQ(Run({"check", name_}), 1);
  EXPECT_NE(out_.str().find("index 1 page 1: entry count 70 outside 1..62\n"), std::string::npos)
      << out_.str();
  EXPECT_EQ(Run({"check", dir_.File("NOTHERE")}), 1);
  EXPECT_NE(out_.str().find("cannot open the data file"), std::string::npos);
}

TEST_F(DbCommandTest, HugeSparseFileIsCheckedWithinBoundedMemory) {
  // An index header claiming 2147483647 pages over a sparse index file of 33 million rows: the
  // check walks a bounded number of pages and says so, instead of marking two thousand million.
  std::string name = dir_.File("HUGE");
  uint8_t dat[60] = {};
  PutI32(dat + 0, -1);
  PutI32(dat + 12, 60);
  PutI32(dat + 16, 1);
  uint8_t ix[26] = {};
  PutI32(ix + 0, -1);
  PutI32(ix + 8, INT32_MAX);
  PutI32(ix + 12, 1804);
  // The sizes are taken here because the arrays become pointers inside the tuples; that also gives
  // both tuples the same type, which the braced list needs.
  for (auto [path, bytes, size] :
       {std::tuple{name + ".DAT", dat, sizeof dat}, std::tuple{name + ".IX", ix, sizeof ix}}) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes, 1, size, file);
    std::fclose(file);
  }
  // 1804 << 25 is 33554432 rows of 1804 bytes; the cast comes before the shift because the result
  // does not fit a 32-bit int. The message expects one page fewer than that, so the file's length
  // and not the header's claim sets the figure.
  if (truncate((name + ".IX").c_str(), off_t{1804} << 25) != 0)
    GTEST_SKIP() << "no sparse files of 60 GB here";
  EXPECT_EQ(Run({"check", name}), 1);
  EXPECT_NE(out_.str().find("index 1: 33554431 pages, more than the 16777216 this check walks; "
                            "the rest is not checked\n"),
            std::string::npos)
      << out_.str();
}

TEST_F(DbCommandTest, WrongUsageShowsTheUsage) {
  // The cases are no command at all, a missing argument, an unknown command, and an option without
  // its directory.
  for (auto args : std::vector<std::vector<std::string>>{{}, {"dump"}, {"repair", "X"}, {"-d"}}) {
    EXPECT_EQ(Run(args), 2);
    EXPECT_NE(err_.str().find("usage: stockhand-db"), std::string::npos);
  }
}

TEST_F(DbCommandTest, DumpKeepsEveryEntryOnOneLineWhateverItsKeyHolds) {
  std::string name = dir_.File("ODD");
  KeyedFile* f = nullptr;
  CreateKeyedFile(f, name, 236, 1, MakeKeyTable({{10, false}}));
  ASSERT_TRUE(EngineOk());
  LockFile(f);
  const std::string keys[] = {"A\"B", "C\\D", "E\tF\nG", std::string("H\x7F\x01", 3)};
  std::vector<uint8_t> record(236, 0);
  for (const std::string& key : keys) {
    int32_t ref = 0;
    InsertRecord(f, ref, record.data());
    InsertKey(f, 1, ref, key);
  }
  UnlockFile(f);
  CloseKeyedFile(f);
  ASSERT_TRUE(EngineOk());
  EXPECT_EQ(Run({"dump", name}), 0);
  // Quotes and backslashes get a backslash in front, and control bytes become \x with two hex
  // digits, so a tab prints as \x09. The keys were inserted in ascending order, which is why the
  // record numbers run from 1 to 4.
  const std::string want =
      "1\t\"A\\\"B\"\t1\n"
      "1\t\"C\\\\D\"\t2\n"
      "1\t\"E\\x09F\\x0AG\"\t3\n"
      "1\t\"H\\x7F\\x01\"\t4\n";
  EXPECT_NE(out_.str().find(want), std::string::npos) << out_.str();
}

}  // namespace
}  // namespace stockhand
