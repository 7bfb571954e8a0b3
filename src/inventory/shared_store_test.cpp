// Several counters, each in a process of its own, on one store: what the station driver, the
// station claim and the lock rule must give a parts store with more than one counter.
//
// STOCKHAND_SOAK_SALES sets the sales each of the four stations makes in the contention test
// (default 200: 800 sales under the lock at the same moment; at most 10000, so that no part's
// stock runs out; the soak command runs 10000).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "inventory/counter_test_support.h"
#include "inventory/test_support.h"
#include "isam/file_io.h"
#include "isam/integrity.h"
#include "shell/test_dir.h"

namespace stockhand {
namespace {

using testing::Counter;
using Child = testing::StationProcess;

constexpr std::array<const char*, 3> kParts = {"1-BELT", "2-FILTER", "3-PLUG"};
constexpr int16_t kOpeningStock = 30000;
constexpr int kGiveUpsAllowed = 5;  // sales rung again after the lock was given up, per sale

int SalesPerStation() {
  const char* text = std::getenv("STOCKHAND_SOAK_SALES");
  int n = text ? std::atoi(text) : 200;
  return std::clamp(n, 1, 10000);
}

// A look-up outside the lock whose station could not take its own area at once (another
// station was taking in a change under load) fails with the retry class, and the operator looks
// again, a few times at most; any other failure stands.
bool LookUp(Counter& counter, const char* part) {
  for (int refused = 0; !counter.Find(part); ++refused) {
    if (EngineError() != kIsamLookupFailed || refused >= kGiveUpsAllowed) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class SharedStoreTest : public ::testing::Test {
 protected:
  // A first morning: the store is made, with kParts in stock.
  void SetUp() override {
    Counter first(dir_.path());
    std::string why;
    ASSERT_TRUE(first.Open(&why, "yy")) << why;
    for (const char* part : kParts)
      ASSERT_TRUE(first.AddPart(part, std::string("PART ") + part, kOpeningStock));
  }
  void TearDown() override { ResetEngineForTest(); }

  std::string Name(const char* file) const { return dir_.Path(file); }
  void ExpectSound(const char* file) {
    IntegrityReport report = CheckKeyedFile(Name(file), nullptr, true);
    EXPECT_TRUE(report.sound()) << file << ": " << report.problems.front();
  }

  TestDir dir_;
};

TEST_F(SharedStoreTest, FourStationsSellingTheSamePartsTakeExactlyTheSumFromStock) {
  const int sales = SalesPerStation();
  std::vector<std::unique_ptr<Child>> stations;
  for (int s = 0; s < 4; ++s) {
    stations.push_back(std::make_unique<Child>([&, s](FILE* out, const auto& wait_go) {
      Counter counter(dir_.path());
      std::string why;
      if (!counter.Open(&why)) {
        std::fprintf(out, "open failed: %s\n", why.c_str());
        return 1;
      }
      std::fprintf(out, "%d\n", counter.number());
      wait_go();
      std::array<long, kParts.size()> sold{};
      // The steady clock is the system's monotonic clock, the same in every process.
      long long first = std::chrono::steady_clock::now().time_since_epoch().count();
      for (int i = 0; i < sales; ++i) {
        size_t part = static_cast<size_t>(i + s * 7) % kParts.size();
        int16_t quantity = static_cast<int16_t>(1 + (i + s) % 2);
        // A sale given up after 1,000 refusals of the lock (a loaded disk can hold a commit
        // that long) took nothing, and the operator rings it again, a few times at most.
        int given_up = 0;
        while (!counter.Sell(kParts[part], quantity)) {
          if (EngineError() != kIsamLockRefused || ++given_up > kGiveUpsAllowed) {
            std::fprintf(out, "sale %d failed: %d\n", i, EngineError());
            return 2;
          }
        }
        sold[part] += quantity;
        // The operator types the next line: a station never takes the lock again the moment it
        // let it go (back to back, it would win every time against the stations pausing 1 ms
        // between their attempts, and starve them).
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (i % 16 == 0 && !LookUp(counter, kParts[(part + 1) % kParts.size()])) {
          std::fprintf(out, "look-up %d failed: %d\n", i, EngineError());
          return 3;
        }
      }
      long long last = std::chrono::steady_clock::now().time_since_epoch().count();
      std::fprintf(out, "%ld %ld %ld %lld %lld\n", sold[0], sold[1], sold[2], first, last);
      counter.Close();
      return EngineOk() ? 0 : 4;
    }));
    ASSERT_TRUE(stations.back()->started());
  }
  std::set<int> numbers;
  for (auto& station : stations) {
    std::string line = station->Line();
    int number = std::atoi(line.c_str());
    ASSERT_GE(number, 1) << line;
    numbers.insert(number);
  }
  EXPECT_EQ(numbers, (std::set<int>{1, 2, 3, 4})) << "each station has a number of its own";
  for (auto& station : stations) station->Go();
  std::array<long, kParts.size()> sold{};
  long long last_first = 0, first_last = 0;  // the latest first sale, the earliest last sale
  for (auto& station : stations) {
    std::istringstream line(station->Line());
    std::array<long, kParts.size()> by_this{};
    long long first = 0, last = 0;
    line >> by_this[0] >> by_this[1] >> by_this[2] >> first >> last;
    ASSERT_TRUE(line) << "a station gave up: " << line.str();
    for (size_t p = 0; p < kParts.size(); ++p) sold[p] += by_this[p];
    last_first = std::max(last_first, first);
    first_last = first_last ? std::min(first_last, last) : last;
    EXPECT_EQ(station->Wait(), 0);
  }
  EXPECT_LT(last_first, first_last) << "the four were selling at the same time";
  EXPECT_EQ(sold[0] + sold[1] + sold[2], 4L * sales * 3 / 2) << "every sale was made";
  Counter check(dir_.path());
  std::string why;
  ASSERT_TRUE(check.Open(&why)) << why;
  for (size_t p = 0; p < kParts.size(); ++p) {
    auto part = check.Find(kParts[p]);
    ASSERT_TRUE(part) << kParts[p];
    EXPECT_EQ(part->QuantityAvailable, kOpeningStock - sold[p]) << kParts[p] << ": no lost sale";
  }
  check.Close();
  ExpectSound("PARTS");
}

TEST_F(SharedStoreTest, AStationSeesAPartAnotherStationHasJustAdded) {
  Counter one(dir_.path());
  std::string why;
  ASSERT_TRUE(one.Open(&why)) << why;
  const std::string kDescription = "ZEBRA GASKET";
  Child two([&](FILE* out, const auto& wait_go) {
    Counter counter(dir_.path());
    std::string reason;
    if (!counter.Open(&reason)) return 1;
    // Browsing both indexes brings their pages into this station's cache.
    size_t descriptions = counter.Keys(kDescriptionKey).size();
    if (counter.Keys(kPartNumberKey).size() != descriptions) return 2;
    if (counter.Find("1-NEW")) return 3;
    std::fprintf(out, "%d %zu\n", counter.number(), descriptions);
    wait_go();
    auto added = counter.Find("1-NEW");
    if (!added || added->Description != kDescription) return 4;
    std::vector<std::string> keys = counter.Keys(kDescriptionKey);
    if (keys.size() != descriptions + 1) return 5;
    if (keys.back() != MakeKey(kDescription, kDescriptionKeyWidth)) return 6;
    return 0;
  });
  ASSERT_TRUE(two.started());
  std::istringstream line(two.Line());
  int number = 0;
  size_t seen = 0;
  line >> number >> seen;
  EXPECT_EQ(number, 2);
  EXPECT_EQ(seen, 9u + kParts.size()) << "the system records and the parts";
  ASSERT_TRUE(one.AddPart("1-NEW", kDescription, 4));
  two.Go();
  EXPECT_EQ(two.Wait(), 0) << "3: seen before it was added; 4: not found after; 5, 6: not in "
                              "the description browse";
}

TEST_F(SharedStoreTest, AStationStartingWhileAnotherPostsWaitsForTheLock) {
  // The other station holds PARTS's write lock, and with it the open lock of PARTS.DIA, for a
  // fifth of a second: the opening station waits for it instead of calling the file damaged.
  Child posting([&](FILE* out, const auto&) {
    Counter counter(dir_.path());
    std::string reason;
    if (!counter.Open(&reason) || !LockWithRetry(counter.shell(), counter.files().parts)) return 1;
    std::fprintf(out, "locked\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    UnlockFile(counter.files().parts);
    return EngineOk() ? 0 : 2;
  });
  ASSERT_EQ(posting.Line(), "locked");
  Counter opening(dir_.path());
  std::string why, said;
  EXPECT_TRUE(opening.Open(&why, {}, {}, &said)) << why;
  EXPECT_EQ(said, "") << "nothing to report";
  EXPECT_EQ(posting.Wait(), 0);
}

TEST_F(SharedStoreTest, AStationRefusedTheLockPastItsLimitGivesTheSaleUpAndTakesNothing) {
  // The other station holds PARTS's write lock until it is told to let go: after its 1,000
  // refusals the selling station shows "... ABORTING  PUSH ANY KEY.", takes the operator's key
  // and reports the sale as not made, instead of waiting for ever.
  Counter selling(dir_.path());
  std::string why;
  ASSERT_TRUE(selling.Open(&why)) << why;
  Child holding([&](FILE* out, const auto& wait_go) {
    Counter counter(dir_.path());
    std::string reason;
    if (!counter.Open(&reason) || !LockWithRetry(counter.shell(), counter.files().parts)) return 1;
    std::fprintf(out, "locked\n");
    wait_go();
    UnlockFile(counter.files().parts);
    return EngineOk() ? 0 : 2;
  });
  ASSERT_EQ(holding.Line(), "locked");
  EXPECT_FALSE(selling.Sell(kParts[0], 1)) << "sold under another station's lock";
  EXPECT_EQ(EngineError(), kIsamLockRefused) << "a sale given up says why, to be rung again";
  holding.Go();
  EXPECT_EQ(holding.Wait(), 0);
  auto part = selling.Find(kParts[0]);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->QuantityAvailable, kOpeningStock) << "the sale given up took stock";
  ASSERT_TRUE(selling.Sell(kParts[0], 1)) << "the lock, free again, is taken";
}

// The real files, except that once `armed`, the second write into N.DAT or N.IX tells the test
// through `signal_fd` and waits there for ever. A commit writes its blocks in place once its
// journal record is synced (the data header, with the update-in-progress byte cleared, last):
// with the first block let through, the station is stopped with its committed change half
// written in place.
class StallingFileSystem : public ::stockhand::testing::WatchedFileSystem {
 public:
  explicit StallingFileSystem(int signal_fd) : signal_fd_(signal_fd) {}
  bool armed = false;

  bool Watched(const std::string& path) override {
    return path.ends_with(".DAT") || path.ends_with(".IX");
  }
  int BeforeWrite() override {
    if (armed && ++writes_ == 2) {
      char byte = 1;
      (void)!write(signal_fd_, &byte, 1);
      for (;;) pause();
    }
    return 0;
  }

 private:
  int signal_fd_;
  int writes_ = 0;
};

// A station is killed holding the lock, in the middle of a change that adds a part (record and
// both keys) and sells another: either before the change was committed, or while its committed
// blocks were being written in place. The next station gets the lock at once and finds the
// store with the change wholly absent or wholly there, never half; so does a station starting
// afterwards in the dead one's place.
TEST_F(SharedStoreTest, AStationKilledHoldingTheLockFreesItAndItsChangeIsWholeOrAbsent) {
  struct Case {
    const char* name;
    bool in_commit;  // killed while writing its committed change in place
  } cases[] = {{"before its commit", false}, {"writing its commit in place", true}};
  int16_t belt_stock = kOpeningStock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string half = std::string("9-HALF-") + (c.in_commit ? "B" : "A");
    Counter next(dir_.path());
    std::string why;
    ASSERT_TRUE(next.Open(&why)) << why;
    int stalled[2];
    ASSERT_EQ(pipe(stalled), 0);
    Child killed([&](FILE* out, const auto&) {
      StallingFileSystem fs(stalled[1]);
      Counter counter(dir_.path());
      counter.set_file_system(&fs);
      std::string reason;
      if (!counter.Open(&reason)) return 1;
      KeyedFile* parts = counter.files().parts;
      if (!LockWithRetry(counter.shell(), parts)) return 2;
      PartRecord part;
      part.PartNumber = MakeKey(half, kPartNumberKeyWidth);
      part.Description = "HALF MADE";
      PartBytes bytes = EncodePartRecord(part);
      int32_t ref = 0;
      InsertRecord(parts, ref, bytes.data(), bytes.size());
      if (EngineOk()) InsertKey(parts, kPartNumberKey, ref, part.PartNumber);
      if (EngineOk()) InsertKey(parts, kDescriptionKey, ref, MakeKey("HALF MADE", 30));
      auto belt = counter.Find(kParts[0]);
      if (!EngineOk() || !belt) return 3;
      int32_t belt_ref = 0;
      LookupKey(parts, kPartNumberKey, belt_ref, MakeKey(kParts[0], kPartNumberKeyWidth));
      belt->QuantityAvailable = static_cast<int16_t>(belt->QuantityAvailable - 7);
      bytes = EncodePartRecord(*belt);
      if (EngineOk()) RewriteRecord(parts, belt_ref, bytes.data(), bytes.size());
      if (!EngineOk()) return 4;
      std::fprintf(out, "%d\n", counter.number());
      if (c.in_commit) {
        fs.armed = true;
        UnlockFile(parts);  // stalls half-way through writing the blocks in place
        return 5;
      }
      char byte = 1;
      (void)!write(stalled[1], &byte, 1);
      for (;;) pause();
    });
    ASSERT_TRUE(killed.started());
    close(stalled[1]);
    int number = std::atoi(killed.Line().c_str());
    ASSERT_EQ(number, 2);
    char byte = 0;
    ASSERT_EQ(read(stalled[0], &byte, 1), 1) << "the station stopped where it should";
    close(stalled[0]);
    LockFile(next.files().parts);
    EXPECT_EQ(EngineError(), kIsamLockRefused) << "held by the station in its change";
    kill(killed.pid(), SIGKILL);
    EXPECT_EQ(killed.Wait(), -SIGKILL);
    if (c.in_commit) {
      // What it left: a journal holding a log, and PARTS marked as in the middle of an update.
      std::vector<uint8_t> journal = ::stockhand::testing::ReadBytes(Name("PARTS.JNL"));
      EXPECT_EQ(std::string(journal.begin(), journal.begin() + std::min<size_t>(4, journal.size())),
                "SHJ3");
      std::vector<uint8_t> data = ::stockhand::testing::ReadBytes(Name("PARTS.DAT"));
      ASSERT_GT(data.size(), 20u);
      EXPECT_EQ(data[20], 1) << "update-in-progress byte";
      belt_stock = static_cast<int16_t>(belt_stock - 7);
    }

    // The station that was waiting gets the lock at once, and reads and sells on the store as
    // the dead station's change left it: whole or not at all.
    EXPECT_EQ(next.Find(half).has_value(), c.in_commit);
    ASSERT_TRUE(next.Sell(kParts[0], 5));
    belt_stock = static_cast<int16_t>(belt_stock - 5);
    EXPECT_EQ(next.Find(kParts[0])->QuantityAvailable, belt_stock);
    // A station starting now in the dead one's place opens the store without a word.
    Child fresh([&](FILE* out, const auto&) {
      StationSettings same;
      same.forced_number = number;
      Counter counter(dir_.path());
      std::string reason, said;
      if (!counter.Open(&reason, {}, same, &said)) {
        std::fprintf(out, "refused: %s\n", reason.c_str());
        return 1;
      }
      auto belt = counter.Find(kParts[0]);
      std::fprintf(out, "%d %d %d %s\n", counter.number(), counter.Find(half) ? 1 : 0,
                   belt ? belt->QuantityAvailable : -1, said.c_str());
      return 0;
    });
    EXPECT_EQ(fresh.Line(), std::to_string(number) + " " + (c.in_commit ? "1" : "0") + " " +
                                std::to_string(belt_stock) + " ");
    EXPECT_EQ(fresh.Wait(), 0);
    next.Close();
    ExpectSound("PARTS");
  }
}

}  // namespace
}  // namespace stockhand
