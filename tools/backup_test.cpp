// Backups taken while another process sells, and the demo store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include "demo_store.h"
#include "inventory/misc_constants.h"
#include "isam/posix_lock_driver.h"
#include "isam/station_driver.h"
#include "reorder_entries.h"
#include "store_fixture.h"

namespace stockhand::testing {
namespace {

using ::testing::HasSubstr;

// One sale as a counter posts it: under both write locks, the part read again, its quantity
// lowered (or raised back for a return), the day's sale recorded and its REORDER entry kept in
// step with its flag. A lock held by another station gives kBusy.
enum class Sale { kDone, kBusy, kFailed };

Sale Sell(InventoryFiles& files, int32_t ref, int16_t quantity) {
  LockFile(files.parts);
  if (!EngineOk()) return ErrorClass() == 2 ? Sale::kBusy : Sale::kFailed;
  LockFile(files.reorder);
  if (!EngineOk()) {
    bool busy = ErrorClass() == 2;
    UnlockFile(files.parts);
    return busy ? Sale::kBusy : Sale::kFailed;
  }
  PartBytes bytes{};
  ReadRecord(files.parts, ref, bytes.data(), bytes.size());
  PartRecord part = DecodePartRecord(bytes.data());
  part.QuantityAvailable = int16_t(std::max(0, part.QuantityAvailable - quantity));
  RecordDailySale(part, TodayDayNumber(), quantity);
  bool listed = BelongsOnReorderList(part);
  if (EngineOk() && listed && !part.OnReorderList)
    AddReorderEntry(files.reorder, part, TodayDayNumber(), part.ReorderQuantity);
  if (EngineOk() && !listed && part.OnReorderList)
    RemoveReorderEntry(files.reorder, part.PartNumber,
                       FindReorderEntry(files.reorder, part.PartNumber));
  part.OnReorderList = listed;
  bytes = EncodePartRecord(part);
  if (EngineOk()) RewriteRecord(files.parts, ref, bytes.data(), bytes.size());
  bool ok = EngineOk();
  UnlockFile(files.reorder);
  ok = ok && EngineOk();
  UnlockFile(files.parts);
  return ok && EngineOk() ? Sale::kDone : Sale::kFailed;
}

// A counter in another process: station 1, selling and taking back parts until it is stopped,
// a sale every few tens of milliseconds (far faster than any counter).
[[noreturn]] void CounterProcess(const std::string& dir) {
  ResetEngineForTest();
  static PosixLockDriver driver(1, kToolStationCount);
  SelectStationDriver(&driver);
  EngineStartWithBudget(uint64_t{64} * kPageBufferBytes);
  InventoryFiles files;
  OpenKeyedFile(files.parts, DataDirectory(dir).PartsFile());
  OpenKeyedFile(files.reorder, DataDirectory(dir).ReorderFile());
  if (!EngineOk()) _exit(3);
  for (int sale = 0;; ++sale) {
    int32_t ref = 10 + sale % 60;
    int16_t quantity = int16_t(sale % 3 == 2 ? -4 : 2);
    for (int attempt = 0;; ++attempt) {
      Sale sale_done = Sell(files, ref, quantity);
      if (sale_done == Sale::kDone) break;
      if (sale_done == Sale::kFailed || attempt > 20000) _exit(4);
      usleep(200);  // a lock held by the backup: tried again, as a counter does
    }
    usleep(20000);  // the next customer: sales come one after another, not all at once
  }
}

class BackupTest : public StoreTest {};

TEST_F(BackupTest, BackupTakenWhileACounterSellsOpensAndPassesCheck) {
  Stock(60);
  CloseStore();
  ResetEngineForTest();
  pid_t counter = fork();
  ASSERT_GE(counter, 0);
  if (counter == 0) CounterProcess(dir_.File(""));
  usleep(50000);  // let it sell a while first
  for (int copy = 0; copy < 4; ++copy) {
    TempDir target;
    EXPECT_EQ(Run({"backup", target.File("store")}), 0) << out_.str();
    EXPECT_THAT(out_.str(), HasSubstr("backup: the copy of PARTS and REORDER is sound"));
    // The copy opens as the program opens it and checks sound on its own.
    ResetEngineForTest();
    EngineStartWithBudget(uint64_t{16} * kPageBufferBytes);
    InventoryFiles copied;
    OpenKeyedFile(copied.parts, DataDirectory(target.File("store")).PartsFile());
    EXPECT_TRUE(EngineOk()) << EngineError();
    OpenKeyedFile(copied.reorder, DataDirectory(target.File("store")).ReorderFile());
    EXPECT_TRUE(EngineOk()) << EngineError();
    CloseKeyedFile(copied.parts);
    CloseKeyedFile(copied.reorder);
    ResetEngineForTest();
    std::ostringstream out, err;
    std::istringstream in;
    EXPECT_EQ(RunStockhandDb({"-d", target.File("store"), "check"}, in, out, err), 0) << out.str();
  }
  int status = 0;
  ASSERT_EQ(waitpid(counter, &status, WNOHANG), 0) << "the counter stopped: " << status;
  kill(counter, SIGKILL);
  waitpid(counter, &status, 0);
}

TEST_F(BackupTest, BackupRefusesTheDataDirectoryItself) {
  EXPECT_EQ(Run({"backup", dir_.File("")}), 1);
  EXPECT_THAT(out_.str(), HasSubstr("is the data directory itself"));
}

TEST_F(BackupTest, DemoStoreHasClassesHistoryAndPartsToReorder) {
  Empty();
  std::ostringstream out;
  ASSERT_TRUE(MakeDemoStore(dir_.File(""), out)) << out.str();
  EXPECT_THAT(out.str(), HasSubstr("imported: " + std::to_string(kDemoPartCount) +
                                   " parts added, 0 updated, 0 rows rejected"));
  EXPECT_EQ(Run({"check"}), 0) << out_.str();
  auto parts = LiveRecords("PARTS");
  EXPECT_EQ(parts.size(), size_t(kDemoPartCount + kSystemRecordCount));
  std::set<char> classes, classes_to_reorder;
  int sold_today_or_before = 0, listed = 0;
  for (const auto& [number, bytes] : parts) {
    PartRecord part = DecodePartRecord(bytes.data());
    classes.insert(number[0]);
    for (int16_t sold : part.HistorySold) sold_today_or_before += sold;
    listed += part.OnReorderList;
    if (part.OnReorderList) classes_to_reorder.insert(number[0]);
    if (number.size() > 2) {
      EXPECT_EQ(part.HistoryDay[29], TodayDayNumber()) << number;
    }
  }
  EXPECT_GE(classes.size(), 6u);
  EXPECT_EQ(classes_to_reorder.size(), 6u);
  EXPECT_GT(sold_today_or_before, 0);
  EXPECT_GE(listed, kDemoPartCount / 10);
  EXPECT_EQ(LiveRecords("REORDER").size(), size_t(listed));
  MiscConstants misc;
  ASSERT_EQ(ReadMiscFile(DataDirectory(dir_.File("")).MiscFile(), misc), MiscReadResult::kOk);
  EXPECT_EQ(misc.CompanyName, "DEMO AUTO PARTS");
  EXPECT_EQ(ListedClassCount(misc), 6);
  std::ostringstream again;
  EXPECT_FALSE(MakeDemoStore(dir_.File(""), again));  // an existing store is never overwritten
}

}  // namespace
}  // namespace stockhand::testing
