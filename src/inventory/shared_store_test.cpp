// Several counters, each in a process of its own, on one store: what the station driver, the
// station claim and the lock rule must give a parts store with more than one counter.
//
// STOCKHAND_SOAK_SALES sets the sales each of the four stations makes in the contention test
// (default 500: 2,000 sales under the lock; at most 10000, so that no part's stock runs out).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "inventory/counter_test_support.h"
#include "isam/integrity.h"
#include "shell/test_dir.h"

namespace stockhand {
namespace {

using testing::Counter;

// A child process and the two pipes between it and the test: the child writes lines to the
// test and waits on `Go`.
class Child {
 public:
  // Runs `work` in a new process; its result is the child's exit code. `work` gets the
  // writing end for its lines and a function that waits for the test's go.
  explicit Child(std::function<int(FILE* out, const std::function<void()>& wait_go)> work) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      FILE* out = fdopen(up[1], "w");
      setvbuf(out, nullptr, _IOLBF, 0);
      auto wait_go = [fd = down[0]] {
        char byte;
        (void)!read(fd, &byte, 1);
      };
      int code = work(out, wait_go);
      std::fflush(out);
      _exit(code);
    }
    close(up[1]);
    close(down[0]);
    from_ = fdopen(up[0], "r");
    go_ = down[1];
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (from_) std::fclose(from_);
    if (go_ >= 0) close(go_);
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The next line the child wrote ("" when it ended without one).
  std::string Line() {
    char buf[512];
    if (!from_ || !std::fgets(buf, sizeof buf, from_)) return "";
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  void Go() {
    if (go_ >= 0) close(go_);
    go_ = -1;
  }
  // The exit code, or -signal when a signal ended it.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  FILE* from_ = nullptr;
  int go_ = -1;
  bool reaped_ = false;
};

constexpr std::array<const char*, 3> kParts = {"1-BELT", "2-FILTER", "3-PLUG"};
constexpr int16_t kOpeningStock = 30000;

int SalesPerStation() {
  const char* text = std::getenv("STOCKHAND_SOAK_SALES");
  int n = text ? std::atoi(text) : 500;
  return std::clamp(n, 1, 10000);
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
      for (int i = 0; i < sales; ++i) {
        size_t part = static_cast<size_t>(i + s * 7) % kParts.size();
        int16_t quantity = static_cast<int16_t>(1 + (i + s) % 2);
        if (!counter.Sell(kParts[part], quantity)) {
          std::fprintf(out, "sale %d failed: %d\n", i, EngineError());
          return 2;
        }
        sold[part] += quantity;
        if (i % 16 == 0 && !counter.Find(kParts[(part + 1) % kParts.size()])) {
          std::fprintf(out, "look-up %d failed: %d\n", i, EngineError());
          return 3;
        }
      }
      std::fprintf(out, "%ld %ld %ld\n", sold[0], sold[1], sold[2]);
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
  for (auto& station : stations) {
    std::istringstream line(station->Line());
    std::array<long, kParts.size()> by_this{};
    line >> by_this[0] >> by_this[1] >> by_this[2];
    ASSERT_TRUE(line) << "a station gave up";
    for (size_t p = 0; p < kParts.size(); ++p) sold[p] += by_this[p];
    EXPECT_EQ(station->Wait(), 0);
  }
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

}  // namespace
}  // namespace stockhand
