/*
 * Tests the lock rules in two ways. A scripted engine, whose answers live in g_fake, gives exact
 * counts of attempts and repeats; the real engine then runs against a station driver that plays
 * another station holding the lock. Elapsed time is read from the test harness, where one attempt
 * costs 1 ms, so time and number of attempts can be checked against each other.
 */
#include "shell/lock_retry.h"

#include <gtest/gtest.h>

#include "isam/engine.h"
#include "isam/station_driver.h"
#include "isam/status.h"
#include "shell/shell_fixture.h"
#include "shell/test_dir.h"

namespace stockhand {
namespace {

// A scripted engine: LockFile is refused `refusals` times, then granted; the status of the
// last operation is whatever the test sets.
struct FakeEngine {
  int refusals = 0;
  int lock_calls = 0;
  bool ok = true;
  int16_t error = 0;
};
// Shared by the three free functions below, which have no other way to reach the script. The
// LockRetryTest constructor resets it, so no test inherits another's state.
FakeEngine g_fake;

// Uses up one refusal per call and sets ok and error together, so that both status calls agree.
// The file is never looked at, which lets the tests pass nullptr.
void FakeLock(KeyedFile*) {
  ++g_fake.lock_calls;
  bool refused = g_fake.refusals > 0;
  if (refused) --g_fake.refusals;
  g_fake.ok = !refused;
  g_fake.error = refused ? kIsamLockRefused : 0;
}
bool FakeOk() {
  return g_fake.ok;
}
int16_t FakeError() {
  return g_fake.error;
}

class LockRetryTest : public ShellFixture, public ::testing::Test {
 protected:
  LockRetryTest() {
    g_fake = FakeEngine{};
    shell_.engine = EngineCalls{FakeLock, FakeOk, FakeError};
  }
  void Fail(int16_t code) {
    g_fake.ok = false;
    g_fake.error = code;
  }
  void Succeed() {
    g_fake.ok = true;
    g_fake.error = 0;
  }
  std::string ShownRow25() { return ShownText(25, 1, 80); }
};

TEST_F(LockRetryTest, LockGrantedWithinTheLimitNeedsNoMessage) {
  // 1000 refusals are the most that still succeed: the 1001st attempt is granted. The delay
  // follows the granted attempt too, hence refusals + 1 ms.
  for (int refusals : {0, 1, 999, 1000}) {
    g_fake = FakeEngine{refusals};
    int64_t start = h_.now();
    EXPECT_TRUE(LockWithRetry(shell_, nullptr)) << refusals;
    EXPECT_EQ(g_fake.lock_calls, refusals + 1);
    EXPECT_EQ(h_.now() - start, refusals + 1) << "1 ms after each attempt";
  }
  EXPECT_TRUE(h_.backend().tones().empty()) << "no message was shown";
}

TEST_F(LockRetryTest, MoreThanAThousandRefusalsGiveUpWithOneMessage) {
  g_fake = FakeEngine{5000};
  // PushAnyKey does not return until a key is there, so it is queued before the call.
  h_.Press(CharKey(' '));
  EXPECT_FALSE(LockWithRetry(shell_, nullptr));
  EXPECT_EQ(g_fake.lock_calls, 1001);
  EXPECT_EQ(ShownRow25().substr(0, 72),
            "ERROR- the file has been locked by another user, ABORTING  PUSH ANY KEY.");
  EXPECT_EQ(h_.backend().keys_left(), 0u) << "the message waited for its key";
  // The 1001 attempts take 1 ms each, so the first tone falls at 1001 ms; an earlier one would
  // mean a message during the attempts.
  EXPECT_EQ(h_.backend().tones().front(), (ToneEvent{1001, 5000})) << "shown once, at the end";
}

TEST_F(LockRetryTest, HundredSilentRetriesThenTheQuestion) {
  Fail(kIsamLockRefused);
  for (int i = 1; i <= 100; ++i) ASSERT_TRUE(RetryIfLocked(shell_, true)) << i;
  EXPECT_EQ(h_.backend().presents(), 0) << "the silent retries show nothing";
  h_.Type("y");
  // The 101st failure in a row is the first to ask. Y returns true and clears the count.
  EXPECT_TRUE(RetryIfLocked(shell_, true));
  EXPECT_EQ(ShownRow25(), PadTo("Another station has this record locked. Try Again (Y/N)?  "));
  EXPECT_EQ(shell_.lock_retry_count, 0);
  // Y bought another 100 silent attempts.
  for (int i = 1; i <= 100; ++i) ASSERT_TRUE(RetryIfLocked(shell_, true)) << i;
  h_.Type("n");
  EXPECT_FALSE(RetryIfLocked(shell_, true));
  EXPECT_FALSE(g_fake.ok) << "N leaves the failure for the caller to report";
  EXPECT_EQ(shell_.lock_retry_count, 0);
}

TEST_F(LockRetryTest, WithoutAskingTheHundredAndFirstFailureGivesUp) {
  // A failed record read is repeated just like a refused lock: the class of the error decides, not
  // the single code.
  Fail(kIsamReadRecordFailed);
  for (int i = 1; i <= 100; ++i) ASSERT_TRUE(RetryIfLocked(shell_, false));
  EXPECT_FALSE(RetryIfLocked(shell_, false));
  EXPECT_EQ(shell_.lock_retry_count, 0);
  EXPECT_EQ(h_.backend().presents(), 0) << "no question asked";
}

TEST_F(LockRetryTest, SuccessOrAnotherClassOfFailureResetsTheCount) {
  struct Case {
    const char* name;
    bool ok;
    int16_t code;
  };
  const Case cases[] = {{"success", true, 0},
                        {"not found (class 1)", false, kIsamNoKey},
                        {"hard error (class 4)", false, kIsamDamaged}};
  for (const Case& c : cases) {
    Fail(kIsamLockRefused);
    // Sixty failures leave the count part of the way. If the reset were missed, the run below
    // would give up after 40 more instead of 100.
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(RetryIfLocked(shell_, true));
    g_fake.ok = c.ok;
    g_fake.error = c.code;
    EXPECT_FALSE(RetryIfLocked(shell_, true)) << c.name;
    EXPECT_EQ(shell_.lock_retry_count, 0) << c.name;
    // The next lock failure counts from 1 again: 100 more silent repeats.
    Fail(kIsamLockRefused);
    for (int i = 1; i <= 100; ++i) ASSERT_TRUE(RetryIfLocked(shell_, false)) << c.name << i;
    EXPECT_FALSE(RetryIfLocked(shell_, false)) << c.name;
  }
  Succeed();
  EXPECT_FALSE(RetryIfLocked(shell_, true));
}

// Another station holds the open lock (offset 0 of the companion file) for `refusals` more asks.
class BusyStation : public SingleStationDriver {
 public:
  explicit BusyStation(int refusals) : refusals_(refusals) {}
  // Asks for other offsets are granted at once, so only the open lock is held up and the count of
  // refusals matches the count of lock attempts.
  bool LockRegion(FileIo&, int32_t offset, int32_t) override {
    if (offset != 0 || refusals_ == 0) return true;
    --refusals_;
    return false;
  }

 private:
  int refusals_;
};

// The rules over the real engine: its LockFile, EngineOk and EngineError.
class EngineLockTest : public ShellFixture, public ::testing::Test {
 protected:
  // The file is created before a test selects its busy driver, so creating it meets no refusals.
  EngineLockTest() {
    ResetEngineForTest();
    EngineStartWithBudget(1 << 20);
    CreateKeyedFile(file_, dir_.Path("LOCKS"), 30, 1, MakeKeyTable({{10, false}}));
  }
  // The busy driver is a local of the test body and is already gone when this runs, so the
  // single-station driver must be selected before the file is closed. The file is closed before
  // dir_ is destroyed, as members go after this body.
  ~EngineLockTest() override {
    SelectSingleStationDriver();
    if (file_ != nullptr) CloseKeyedFile(file_);
    ResetEngineForTest();
  }
  TestDir dir_;
  KeyedFile* file_ = nullptr;
};

TEST_F(EngineLockTest, TakesTheWriteLockOnceTheOtherStationLetsGo) {
  ASSERT_NE(file_, nullptr);
  BusyStation busy(5);
  SelectStationDriver(&busy);
  EXPECT_TRUE(LockWithRetry(shell_, file_));
  EXPECT_TRUE(IsWriteLocked(file_));
  EXPECT_EQ(h_.now(), 6) << "five refusals, then the lock";
  UnlockFile(file_);
}

TEST_F(EngineLockTest, GivesUpOnAStationThatNeverLetsGo) {
  ASSERT_NE(file_, nullptr);
  // Far more refusals than the 1001 attempts LockWithRetry makes, so the lock is never granted.
  BusyStation busy(1 << 30);
  SelectStationDriver(&busy);
  h_.Press(CharKey(' '));
  EXPECT_FALSE(LockWithRetry(shell_, file_));
  EXPECT_FALSE(IsWriteLocked(file_));
  EXPECT_EQ(ShownText(25, 1, 58), "ERROR- the file has been locked by another user, ABORTING ");
  // The failure is a lock conflict: the retry rule repeats it in silence.
  EXPECT_FALSE(EngineOk());
  // This is the first class-2 failure counted, so even with ask = false the answer is to repeat.
  EXPECT_TRUE(RetryIfLocked(shell_, false));
}

}  // namespace
}  // namespace stockhand
