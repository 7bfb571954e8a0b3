// Claiming stations in one data folder. Open-file-description locks taken through two
// descriptors conflict even inside one process, so each Station object here stands for a copy of
// the program; a child process stands for one that dies.
#include "inventory/station_claim.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "shell/test_dir.h"

namespace stockhand {
namespace {

// Every claim in a test goes to the same temporary folder, so the stations compete for one station
// file.
class StationClaimTest : public ::testing::Test {
 protected:
  // A claimed station, or nullptr with the refusal in `refusal_`.
  std::unique_ptr<Station> Claim(StationSettings settings = {}) {
    // The caller owns the station, and destroying it releases the claim. A test must therefore
    // keep the pointer for as long as the number should stay taken.
    auto station = std::make_unique<Station>();
    refusal_.clear();
    if (!station->Claim(DataDirectory(dir_.path()), settings, &refusal_)) return nullptr;
    return station;
  }
  static StationSettings Single() {
    StationSettings s;
    s.single_counter = true;
    return s;
  }
  // Fills the settings directly, so these tests do not depend on the environment of the test run.
  static StationSettings Forced(int number) {
    StationSettings s;
    s.forced_number = number;
    return s;
  }

  TestDir dir_;
  std::string refusal_;
};

TEST_F(StationClaimTest, EachCopyTakesTheFirstFreeNumberAndGivesItBack) {
  // Declarators in one declaration are initialized in order, so a, b and c claim one after another
  // and the numbers 1, 2 and 3 are certain.
  auto a = Claim(), b = Claim(), c = Claim();
  ASSERT_TRUE(a && b && c) << refusal_;
  EXPECT_EQ(a->number(), 1);
  EXPECT_EQ(b->number(), 2);
  EXPECT_EQ(c->number(), 3);
  for (Station* s : {a.get(), b.get(), c.get()}) {
    ASSERT_NE(s->driver(), nullptr) << "a shared store runs the lock driver";
    EXPECT_EQ(s->driver()->StationCount(), kMaxStations) << "every station's area exists";
    EXPECT_EQ(s->driver()->StationNumber(), s->number());
    EXPECT_FALSE(s->single_counter());
  }
  // Releasing the middle station leaves a gap between 1 and 3, which shows that the search
  // restarts from the lowest number and does not go on to 4.
  b->Release();
  EXPECT_EQ(b->number(), 0);
  auto d = Claim();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->number(), 2) << "the number given back is the first free one again";
  EXPECT_EQ(access(dir_.Path(kStationFileName).c_str(), F_OK), 0) << "beside the data";
}

TEST_F(StationClaimTest, AForcedNumberIsTakenOnlyWhenFree) {
  auto seven = Claim(Forced(7));
  ASSERT_TRUE(seven) << refusal_;
  EXPECT_EQ(seven->number(), 7);
  // The refused claim closes its own descriptor, which leaves the lock of station 7 as it was.
  EXPECT_EQ(Claim(Forced(7)), nullptr);
  EXPECT_EQ(refusal_,
            "Station 7 (STOCKHAND_STATION) is in use by another counter on this data folder. "
            "This copy will not start.");
  // Number 7 being taken does not affect the search from 1, and the forced claim of 2 then lands
  // beside both.
  auto free_one = Claim();
  ASSERT_TRUE(free_one);
  EXPECT_EQ(free_one->number(), 1);
  auto next = Claim(Forced(2));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->number(), 2);
}

TEST_F(StationClaimTest, TheFiftyFirstCopyIsRefused) {
  // Holds all the stations alive; without it each would be released at the end of its turn and
  // every claim would get number 1.
  std::vector<std::unique_ptr<Station>> all;
  for (int n = 1; n <= kMaxStations; ++n) {
    all.push_back(Claim());
    ASSERT_TRUE(all.back()) << refusal_;
    EXPECT_EQ(all.back()->number(), n);
  }
  EXPECT_EQ(Claim(), nullptr);
  EXPECT_EQ(refusal_, "All 50 stations of this data folder are in use. This copy will not start.");
  // Index 40 is station 41, since the vector starts at 0 and the numbers at 1. The late claim must
  // pass 40 held numbers to find it.
  all[40]->Release();
  auto late = Claim();
  ASSERT_TRUE(late);
  EXPECT_EQ(late->number(), 41);
}

TEST_F(StationClaimTest, ASingleCounterRunsAloneOnItsFolder) {
  const std::string kSecondSingle =
      "Another copy of Stockhand is using this data folder. With STOCKHAND_SINGLE_COUNTER set, "
      "only one copy may run on it: this one will not start.";
  const std::string kBesideSingle =
      "Stockhand is running on this data folder as the only counter (STOCKHAND_SINGLE_COUNTER). "
      "This copy will not start beside it.";
  // The three pairings that must conflict. Two shared stations are left out because they may run
  // together.
  struct Case {
    const char* name;
    bool first_single, second_single;
    const std::string* refusal;
  } cases[] = {
      {"single, then single", true, true, &kSecondSingle},
      {"shared station, then single", false, true, &kSecondSingle},
      {"single, then shared station", true, false, &kBesideSingle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = Claim(c.first_single ? Single() : StationSettings{});
    ASSERT_TRUE(first) << refusal_;
    EXPECT_EQ(first->single_counter(), c.first_single);
    EXPECT_EQ(first->driver() == nullptr, c.first_single) << "single counter: single driver";
    EXPECT_EQ(Claim(c.second_single ? Single() : StationSettings{}), nullptr);
    EXPECT_EQ(refusal_, *c.refusal);
    // Released by hand because `first` stays in scope until the end of the turn, and the second
    // copy must find the folder free.
    first->Release();
    auto second = Claim(c.second_single ? Single() : StationSettings{});
    EXPECT_TRUE(second) << "once the first has gone: " << refusal_;
  }
}

TEST_F(StationClaimTest, AStationThatDiesGivesItsNumberAndLocksBack) {
  // The pipe tells the parent when the child has its locks; without it the parent could claim
  // number 5 first.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    Station mine;
    std::string why;
    std::string problem;
    bool ok = mine.Claim(DataDirectory(dir_.path()), Forced(5), &why) && mine.LockOpening(nullptr, &problem);
    char byte = ok ? 1 : 0;
    (void)!write(ready[1], &byte, 1);
    // The child must never leave this loop: returning would run its destructor, which releases the
    // claim, and carry on with the test in a second process.
    for (;;) pause();  // killed here, holding number 5 and the opening lock
  }
  // With the parent's write end closed, a child that dies before reporting makes read return 0
  // instead of blocking forever.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  ASSERT_EQ(byte, 1);
  EXPECT_EQ(Claim(Forced(5)), nullptr) << "held while it lives";
  // SIGKILL cannot be caught, so no destructor runs and the locks can only come back through the
  // kernel closing the descriptor.
  kill(pid, SIGKILL);
  int status = 0;
  // Waits until the child is really gone; kill only sends the signal, and a claim made straight
  // after it could still find number 5 held.
  waitpid(pid, &status, 0);
  auto next = Claim(Forced(5));
  ASSERT_TRUE(next) << refusal_;
  bool waited = false;
  std::string problem;
  EXPECT_TRUE(next->LockOpening([&] { waited = true; }, &problem)) << problem;
  EXPECT_FALSE(waited) << "the dead station's opening lock went with it";
}

TEST_F(StationClaimTest, TheOpeningLockMakesTheNextStationWait) {
  auto first = Claim(), second = Claim();
  ASSERT_TRUE(first && second);
  std::string problem;
  ASSERT_TRUE(first->LockOpening(nullptr, &problem));
  // Atomic because the second thread sets both flags while this one reads them.
  std::atomic<bool> told_to_wait{false}, opened{false};
  std::thread next([&] {
    std::string p;
    EXPECT_TRUE(second->LockOpening([&] { told_to_wait = true; }, &p)) << p;
    opened = true;
  });
  while (!told_to_wait) std::this_thread::yield();
  // The callback runs just before the blocking call, so the pause gives a lock that wrongly let
  // the second station through time to set `opened`.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(opened) << "waits while the first opens";
  // Frees only the opening byte, which is enough to wake the second station; both keep their
  // numbers.
  first->UnlockOpening();
  next.join();
  EXPECT_TRUE(opened);
  // The lock has to be given back here, or the first station's next request would wait and call
  // its callback.
  second->UnlockOpening();
  bool waited = false;
  EXPECT_TRUE(first->LockOpening([&] { waited = true; }, &problem));
  EXPECT_FALSE(waited);
}

TEST_F(StationClaimTest, AFolderWithoutRoomForTheStationFileIsReported) {
  Station station;
  std::string refusal;
  // O_CREAT makes a missing file but not a missing folder, so open fails with ENOENT, whose text
  // ends up in the refusal.
  EXPECT_FALSE(station.Claim(DataDirectory(dir_.Path("no-such-folder")), {}, &refusal));
  EXPECT_EQ(refusal,
            "The station file STATION.LCK cannot be opened in the data folder (No such file or "
            "directory). This copy will not start.");
  EXPECT_FALSE(station.claimed());
  std::string problem;
  // An unclaimed station returns true at once without touching `problem`, as it has no descriptor
  // to lock.
  EXPECT_TRUE(station.LockOpening(nullptr, &problem)) << "nothing to wait for";
}

TEST(StationSettings, ReadFromTheEnvironment) {
  // Each row sets both variables and names the one that should be refused. "51" fails on the
  // range, "-3" and "7x" on a character that is not a digit, and "YES" passes because case is
  // ignored.
  struct Case {
    const char* single;  // nullptr: unset
    const char* number;
    bool want_single;
    int want_number;
    const char* refused;  // which setting cannot be read, or nullptr
  } cases[] = {
      {nullptr, nullptr, false, 0, nullptr}, {"1", nullptr, true, 0, nullptr},
      {"YES", "", true, 0, nullptr},         {"on", nullptr, true, 0, nullptr},
      {"0", "12", false, 12, nullptr},       {"", "1", false, 1, nullptr},
      {"off", "50", false, 50, nullptr},     {"maybe", nullptr, false, 0, "single"},
      {nullptr, "0", false, 0, "station"},   {nullptr, "51", false, 0, "station"},
      {nullptr, "-3", false, 0, "station"},  {nullptr, "7x", false, 0, "station"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.single ? c.single : "(unset)") + " / " +
                 (c.number ? c.number : "(unset)"));
    // Unset variables are removed explicitly, so that neither the previous row nor the surrounding
    // environment leaks into this one.
    if (c.single)
      setenv("STOCKHAND_SINGLE_COUNTER", c.single, 1);
    else
      unsetenv("STOCKHAND_SINGLE_COUNTER");
    if (c.number)
      setenv("STOCKHAND_STATION", c.number, 1);
    else
      unsetenv("STOCKHAND_STATION");
    StationSettings s = StationSettingsFromEnvironment();
    EXPECT_EQ(s.single_counter, c.want_single);
    EXPECT_EQ(s.forced_number, c.want_number);
    // Stays empty for rows without a refusal, so the last check also proves that good settings
    // report no problem.
    std::string want;
    if (c.refused && std::string(c.refused) == "single")
      want = std::string("STOCKHAND_SINGLE_COUNTER must be 1 or 0, not \"") + c.single +
             "\". Stockhand will not start.";
    if (c.refused && std::string(c.refused) == "station")
      want = std::string("STOCKHAND_STATION must be a station number from 1 to 50, not \"") +
             c.number + "\". Stockhand will not start.";
    EXPECT_EQ(s.problem, want);
  }
  // The environment belongs to the whole test process, so the last row's values are cleared for
  // whatever runs next.
  unsetenv("STOCKHAND_SINGLE_COUNTER");
  unsetenv("STOCKHAND_STATION");
}

TEST_F(StationClaimTest, ASettingThatCannotBeReadRefusesTheStart) {
  StationSettings bad;
  bad.problem = "STOCKHAND_STATION must be a station number from 1 to 50, not \"x\".";
  EXPECT_EQ(Claim(bad), nullptr);
  EXPECT_EQ(refusal_, bad.problem);
  // The problem is checked before the station file is opened, so a refused start leaves the folder
  // without one.
  EXPECT_NE(access(dir_.Path(kStationFileName).c_str(), F_OK), 0) << "nothing made";
}

}  // namespace
}  // namespace stockhand
