// Ways out of the program on the real engine and real files, in a child process that makes
// locked stretches of ten parts (a record and its two keys each) one after the other. Whatever
// ends it (SIGKILL, SIGTERM, SIGHUP at any moment, also with the engine's syncs off; a fatal
// stop, a normal exit), the next open succeeds by itself and finds whole stretches only: every
// stretch up to some point, none after.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <thread>

#include "base/bytes.h"
#include "base/exit_hooks.h"
#include "isam/test_support.h"

namespace stockhand {
namespace {

constexpr int kPartsPerStretch = 10;

std::string StretchKey(int stretch, int i) {
  return "1-" + std::to_string(stretch) + "-" + std::to_string(i);
}

// One locked stretch: ten parts with both keys.
bool AddStretch(KeyedFile* f, int stretch) {
  LockFile(f);
  std::vector<uint8_t> record(236, uint8_t('a' + stretch % 26));
  PutI32(record.data(), 0);
  for (int i = 0; i < kPartsPerStretch && EngineOk(); ++i) {
    int32_t ref = 0;
    InsertRecord(f, ref, record.data());
    if (EngineOk()) InsertKey(f, 1, ref, StretchKey(stretch, i));
    if (EngineOk()) InsertKey(f, 2, ref, "PART " + std::to_string(stretch % 17));
  }
  if (!EngineOk()) return false;
  UnlockFile(f);
  return EngineOk();
}

[[noreturn]] void StartChild(const std::string& name, int ready_fd, bool syncs) {
  ResetExitHooksForTest();
  ResetEngineForTest();
  SetEngineSyncs(syncs);
  InstallExitHandling();
  EngineStartWithBudget(16 * kPageBufferBytes);
  KeyedFile* f = nullptr;
  OpenKeyedFile(f, name);
  if (!EngineOk()) _exit(3);
  char byte = 1;
  if (write(ready_fd, &byte, 1) != 1) _exit(5);
  for (int stretch = EntryCount(f, 1) / kPartsPerStretch;; ++stretch)
    if (!AddStretch(f, stretch)) _exit(4);
}

// What the parent finds after the child's end: the open's code, and how many whole stretches
// (-1 when the entries are not whole stretches 0..n-1, or the file is not sound).
int WholeStretches(const std::string& name, int16_t* open_code) {
  ResetEngineForTest();
  EngineStartWithBudget(16 * kPageBufferBytes);
  KeyedFile* f = nullptr;
  OpenKeyedFile(f, name);
  *open_code = EngineError();
  if (!f) return -1;
  int32_t entries = EntryCount(f, 1);
  int stretches = entries / kPartsPerStretch;
  bool whole = entries % kPartsPerStretch == 0 && EntryCount(f, 2) == entries &&
               RecordSlotCount(f) - 1 == entries;
  for (int s : {stretches - 1, stretches}) {
    for (int i = 0; whole && s >= 0 && i < kPartsPerStretch; ++i) {
      int32_t ref = 0;
      LookupKey(f, 1, ref, StretchKey(s, i));
      whole = EngineOk() == (s < stretches);
    }
  }
  CloseKeyedFile(f);
  IntegrityReport report = CheckKeyedFile(name);
  for (const auto& p : report.problems) ADD_FAILURE() << p;
  ResetEngineForTest();
  return whole && report.sound() ? stretches : -1;
}

struct Ending {
  const char* name;
  int signal;
  bool syncs = true;  // off: the journal's records go in through its map, none is synced
};

class CrashLoopTest : public ::testing::TestWithParam<Ending> {
 protected:
  void SetUp() override { ResetEngineForTest(); }
  void TearDown() override { ResetEngineForTest(); }
};

// Rounds: STOCKHAND_CRASH_ROUNDS (the soak runs hundreds), else a short run.
int Rounds() {
  const char* env = std::getenv("STOCKHAND_CRASH_ROUNDS");
  return env ? std::max(1, std::atoi(env)) : 6;
}

TEST_P(CrashLoopTest, EverySignalLeavesWholeStretchesAndNoRefusal) {
  const Ending& e = GetParam();
  TempDir dir;
  std::string name = dir.File("PARTS");
  EngineStartWithBudget(16 * kPageBufferBytes);
  KeyedFile* f = nullptr;
  CreateKeyedFile(f, name, 236, 2, MakeKeyTable({{20, false}, {30, true}}));
  ASSERT_TRUE(EngineOk());
  CloseKeyedFile(f);
  std::mt19937 random(static_cast<unsigned>(e.signal) * 7919u);
  int before = 0;
  for (int round = 0; round < Rounds(); ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) StartChild(name, ready[1], e.syncs);
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    kill(child, e.signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (e.signal == SIGKILL) {
      ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << " exit " << WEXITSTATUS(status);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << "round " << round;
      EXPECT_EQ(WEXITSTATUS(status), 128 + e.signal) << "round " << round;
    }
    int16_t open_code = 0;
    int stretches = WholeStretches(name, &open_code);
    ASSERT_EQ(open_code, 0) << "round " << round;
    ASSERT_GE(stretches, before) << "round " << round << ": stretches lost or broken";
    before = stretches;
  }
  EXPECT_GT(before, 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashLoopTest,
                         ::testing::Values(Ending{"Kill", SIGKILL}, Ending{"Terminate", SIGTERM},
                                           Ending{"HangUp", SIGHUP},
                                           Ending{"KillWithoutSyncs", SIGKILL, false}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class WayOut { kFatalStop, kNormalExit, kSignalHeld };

// In the child: one locked stretch of 500 parts on a new file, left by `way`. With kSignalHeld
// the parent's SIGTERM arrives in the middle of the stretch, which then still runs to its end.
[[noreturn]] void StretchThenLeave(const std::string& name, WayOut way, int ready_fd, int go_fd) {
  ResetExitHooksForTest();
  ResetEngineForTest();
  InstallExitHandling();
  EngineStartWithBudget(16 * kPageBufferBytes);
  KeyedFile* f = nullptr;
  CreateKeyedFile(f, name, 236, 2, MakeKeyTable({{20, false}, {30, true}}));
  if (!EngineOk()) _exit(3);
  LockFile(f);
  std::vector<uint8_t> record(236, 'x');
  PutI32(record.data(), 0);
  for (int i = 0; i < 500; ++i) {
    if (i == 250 && way == WayOut::kSignalHeld) {
      char byte = 1;
      if (write(ready_fd, &byte, 1) != 1) _exit(5);
      ssize_t got;
      while ((got = read(go_fd, &byte, 1)) < 0 && errno == EINTR) {  // the SIGTERM, held
      }
      if (got != 1) _exit(5);
    }
    int32_t ref = 0;
    InsertRecord(f, ref, record.data());
    InsertKey(f, 1, ref, "1-" + std::to_string(i));
    InsertKey(f, 2, ref, "PART " + std::to_string(i % 17));
    if (!EngineOk()) _exit(4);
  }
  if (way == WayOut::kFatalStop) ExitWithMessage(0, "");
  if (way == WayOut::kNormalExit) std::exit(0);
  UnlockFile(f);  // the held SIGTERM ends the process here, after the whole stretch
  _exit(6);
}

struct Case {
  const char* name;
  WayOut way;
  int exit_code;
};

class WayOutTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { ResetEngineForTest(); }
  void TearDown() override { ResetEngineForTest(); }
};

TEST_P(WayOutTest, TheWholeStretchIsOnFile) {
  const Case& c = GetParam();
  TempDir dir;
  std::string name = dir.File("PARTS");
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) StretchThenLeave(name, c.way, ready[1], go[0]);
  close(ready[1]);
  if (c.way == WayOut::kSignalHeld) {
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    kill(child, SIGTERM);
    ASSERT_EQ(write(go[1], &byte, 1), 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(ready[0]);
  close(go[0]);
  close(go[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
  EngineStartWithBudget(16 * kPageBufferBytes);
  KeyedFile* f = nullptr;
  OpenKeyedFile(f, name);
  ASSERT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(EntryCount(f, 1), 500);
  int32_t ref = 0;
  LookupKey(f, 1, ref, "1-499");
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(ref, 500);
  CloseKeyedFile(f);
  IntegrityReport report = CheckKeyedFile(name);
  EXPECT_TRUE(report.sound()) << report.problems.front();
}

INSTANTIATE_TEST_SUITE_P(WaysOut, WayOutTest,
                         ::testing::Values(Case{"FatalStop", WayOut::kFatalStop, 0},
                                           Case{"NormalExit", WayOut::kNormalExit, 0},
                                           Case{"SignalHeldToUnlock", WayOut::kSignalHeld,
                                                128 + SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {


TEST(TerminationGuardTest, SignalInTheMiddleOfAnUnlockWaitsForItToFinish) {
  TempDir dir;
  std::string name = dir.File("PARTS");
  int held[2];
  ASSERT_EQ(pipe(held), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(held[0]);
    ResetExitHooksForTest();
    ResetEngineForTest();
    InstallExitHandling();
    EngineStartWithBudget(16 * kPageBufferBytes);
    KeyedFile* f = nullptr;
    CreateKeyedFile(f, name, 60, 1, MakeKeyTable({{20, false}}));
    LockFile(f);
    for (int i = 0; i < 300; ++i) InsertKey(f, 1, i + 1, "1-" + std::to_string(1000 + i));
    if (!EngineOk()) _exit(3);
    static SignalInWriteFs fs(0, SIGTERM);
    fs.held_fd = held[1];
    SetEngineFileSystem(&fs);
    // Files already open keep their own handles; reopen through the raising file system.
    UnlockFile(f);
    CloseKeyedFile(f);
    OpenKeyedFile(f, name);
    LockFile(f);
    for (int i = 300; i < 600; ++i) InsertKey(f, 1, i + 1, "1-" + std::to_string(1000 + i));
    fs.writes = 0;
    fs.at_ = 3;     // the third write of the unlock: among the pages
    UnlockFile(f);  // SIGTERM arrives inside; the hook runs only after the unlock is done
    _exit(7);       // not reached: the held signal ends the process when the guard goes
  }
  close(held[1]);
  char byte = 0;
  EXPECT_EQ(read(held[0], &byte, 1), 1);  // the signal waited for the unlock
  close(held[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  ResetEngineForTest();
  EngineStartWithBudget(16 * kPageBufferBytes);
  KeyedFile* f = nullptr;
  OpenKeyedFile(f, name);
  ASSERT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(EntryCount(f, 1), 600);
  CloseKeyedFile(f);
  IntegrityReport report = CheckKeyedFile(name, nullptr, false);
  EXPECT_TRUE(report.sound()) << report.problems.front();
  ResetEngineForTest();
}

}  // namespace
}  // namespace stockhand
