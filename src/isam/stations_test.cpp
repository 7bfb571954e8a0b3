// Two stations in two processes sharing one keyed file through the POSIX lock driver: a writer
// keeps the other station out, and each station takes in the other's changes at its next call.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "isam/posix_lock_driver.h"
#include "isam/test_support.h"

namespace stockhand {
namespace {

class StationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineForTest();
    EngineStartWithBudget(16 * kPageBufferBytes);
    SelectStationDriver(&driver_);
    name_ = dir_.File("PARTS");
    CreateKeyedFile(file_, name_, 60, 1, MakeKeyTable({{20, false}}));
    ASSERT_TRUE(EngineOk());
  }
  void TearDown() override {
    if (file_) CloseKeyedFile(file_);
    ResetEngineForTest();
  }
  // Runs `work` as station 2 in a child process; `hold` keeps it inside its write lock until the
  // parent closes the pipe. Returns the pid; the child's exit code is 0 when all went well.
  template <class Work>
  pid_t Station2(Work work, int* release_fd) {
    int ready[2], hold[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(hold), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      close(hold[1]);
      ResetEngineForTest();
      EngineStartWithBudget(16 * kPageBufferBytes);
      PosixLockDriver other(2, 2);
      SelectStationDriver(&other);
      KeyedFile* f = nullptr;
      OpenKeyedFile(f, name_);
      bool ok = EngineOk() && work(f);
      char byte = ok ? 1 : 0;
      (void)!write(ready[1], &byte, 1);
      (void)!read(hold[0], &byte, 1);  // until the parent lets go
      if (IsWriteLocked(f)) UnlockFile(f);
      CloseKeyedFile(f);
      _exit(ok && EngineOk() ? 0 : 1);
    }
    close(ready[1]);
    close(hold[0]);
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 1);
    close(ready[0]);
    *release_fd = hold[1];
    return pid;
  }
  static int Finish(pid_t pid, int release_fd) {
    close(release_fd);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  PosixLockDriver driver_{1, 2};
  TempDir dir_;
  std::string name_;
  KeyedFile* file_ = nullptr;
};

TEST_F(StationsTest, WriterKeepsTheOtherStationOut) {
  int release;
  pid_t pid = Station2(
      [](KeyedFile* f) {
        LockFile(f);
        return EngineOk();
      },
      &release);
  LockFile(file_);
  EXPECT_EQ(EngineError(), kIsamLockRefused);
  EXPECT_EQ(ErrorClass(), 2);
  int32_t ref = 0;
  LookupKey(file_, 1, ref, "1-A");
  EXPECT_EQ(EngineError(), kIsamLookupFailed);  // own area refused: retry like a conflict
  EXPECT_EQ(ErrorClass(), 2);
  EXPECT_EQ(Finish(pid, release), 0);
  LockFile(file_);
  EXPECT_TRUE(EngineOk());
  UnlockFile(file_);
}

TEST_F(StationsTest, ChangesOfTheOtherStationAreTakenIn) {
  LockFile(file_);
  for (const char* k : {"1-A", "1-C"}) InsertKey(file_, 1, k[2], k);
  UnlockFile(file_);
  int32_t ref = 0;
  LookupKey(file_, 1, ref, "1-C");  // the root page is now cached here
  ASSERT_TRUE(EngineOk());
  int release;
  pid_t pid = Station2(
      [](KeyedFile* f) {
        LockFile(f);
        InsertKey(f, 1, 'B', "1-B");
        RemoveKey(f, 1, 'C', "1-C");
        UnlockFile(f);
        return EngineOk();
      },
      &release);
  EXPECT_EQ(Finish(pid, release), 0);
  LookupKey(file_, 1, ref, "1-B");
  EXPECT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(ref, 'B');
  LookupKey(file_, 1, ref, "1-C");
  EXPECT_EQ(EngineError(), kIsamNoKey);
  EXPECT_EQ(EntryCount(file_, 1), 2);
  CloseKeyedFile(file_);
  IntegrityReport report = CheckKeyedFile(name_, nullptr, false);
  EXPECT_TRUE(report.sound()) << report.problems.front();
}

// Station 1 reads records through its map of N.DAT, made while the file was small; station 2
// then appends records far past it and rewrites one. Station 1 reads every one as written.
TEST_F(StationsTest, RecordsTheOtherStationWroteAreReadThroughTheMap) {
  auto record = [](int i, uint8_t version) {
    std::vector<uint8_t> r(60, version);
    std::memcpy(r.data(), &i, sizeof i);
    return r;
  };
  LockFile(file_);
  int32_t ref = 0;
  InsertRecord(file_, ref, record(1, 1).data());
  InsertKey(file_, 1, ref, "1-1");
  UnlockFile(file_);
  std::vector<uint8_t> got(60);
  ReadRecord(file_, ref, got.data());  // the map is made, the file one record long
  ASSERT_TRUE(EngineOk());
  constexpr int kAdded = 300;  // 18,000 bytes: past the pages the file had
  int release;
  pid_t pid = Station2(
      [&](KeyedFile* f) {
        LockFile(f);
        RewriteRecord(f, 1, record(1, 2).data());
        for (int i = 2; i <= kAdded + 1 && EngineOk(); ++i) {
          int32_t r = 0;
          InsertRecord(f, r, record(i, 2).data());
          InsertKey(f, 1, r, "1-" + std::to_string(i));
        }
        UnlockFile(f);
        return EngineOk();
      },
      &release);
  EXPECT_EQ(Finish(pid, release), 0);
  for (int i = 1; i <= kAdded + 1; ++i) {
    LookupKey(file_, 1, ref, "1-" + std::to_string(i));
    ASSERT_TRUE(EngineOk()) << i << ": " << EngineError();
    ReadRecord(file_, ref, got.data());
    ASSERT_TRUE(EngineOk()) << i << ": " << EngineError();
    EXPECT_EQ(got, record(i, 2)) << i;
  }
}

// Station 1 changes the file under its lock (learning its size), station 2 then grows it far,
// and station 1 changes it again under its next lock: its first writes land in blocks station 2
// filled, which must be taken from the file as it is now, not from the size station 1 last knew.
TEST_F(StationsTest, ChangesAfterTheOtherStationGrewTheFileKeepItsRecords) {
  auto record = [](int i) {
    std::vector<uint8_t> r(60, uint8_t(i));
    std::memcpy(r.data(), &i, sizeof i);
    return r;
  };
  auto insert = [&](KeyedFile* f, int from, int to) {
    LockFile(f);
    for (int i = from; i <= to && EngineOk(); ++i) {
      int32_t r = 0;
      InsertRecord(f, r, record(i).data());
      if (EngineOk()) InsertKey(f, 1, r, "1-" + std::to_string(i));
    }
    UnlockFile(f);
    return EngineOk();
  };
  ASSERT_TRUE(insert(file_, 1, 1));
  int release;
  pid_t pid = Station2([&](KeyedFile* f) { return insert(f, 2, 150); }, &release);
  EXPECT_EQ(Finish(pid, release), 0);
  ASSERT_TRUE(insert(file_, 151, 160));
  std::vector<uint8_t> got(60);
  for (int i = 1; i <= 160; ++i) {
    int32_t ref = 0;
    LookupKey(file_, 1, ref, "1-" + std::to_string(i));
    ASSERT_TRUE(EngineOk()) << i << ": " << EngineError();
    ReadRecord(file_, ref, got.data());
    ASSERT_TRUE(EngineOk()) << i << ": " << EngineError();
    EXPECT_EQ(got, record(i)) << i;
  }
  CloseKeyedFile(file_);
  IntegrityReport report = CheckKeyedFile(name_, nullptr, false);
  EXPECT_TRUE(report.sound()) << report.problems.front();
}

// Station 2 is killed in the middle of its UnlockFile. Before its journal is written the stretch
// is wholly absent; once the journal is on file, station 1's next call (a read without the lock)
// finishes the commit and rereads what it had cached. Either way the file stays sound and usable.
// With commits of both stations before, in turn, the log's mark has moved on from its start: the
// dead station's record past it is still found and finished, the ones before are not lost.
TEST_F(StationsTest, AStationKilledInItsCommitIsFinishedOrUndoneByTheNext) {
  struct Case {
    const char* what;
    long kill_at_write;  // of the unlock: 1 the journal record, 3 a block in place
    bool present;
    int turns;  // stretches committed by station 2, then by station 1, before the killed one
  } cases[] = {{"before its journal", 1, false, 0},
               {"after its journal", 3, true, 0},
               {"after its journal, after commits of both stations in turn", 3, true, 2}};
  for (const Case& c : cases) {
    if (file_) CloseKeyedFile(file_);
    CreateKeyedFile(file_, name_, 60, 1, MakeKeyTable({{20, false}}));
    LockFile(file_);
    for (int i = 0; i < 100; ++i) InsertKey(file_, 1, i + 1, "1-" + std::to_string(1000 + i));
    UnlockFile(file_);
    int32_t ref = 0;
    LookupKey(file_, 1, ref, "1-1050");  // pages now cached here
    ASSERT_TRUE(EngineOk());
    int to_first[2], to_second[2];  // the stations' turns
    ASSERT_EQ(pipe(to_first), 0);
    ASSERT_EQ(pipe(to_second), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ResetEngineForTest();
      EngineStartWithBudget(16 * kPageBufferBytes);
      PosixLockDriver other(2, 2);
      SelectStationDriver(&other);
      static SignalInWriteFs fs(0, SIGKILL);
      SetEngineFileSystem(&fs);
      KeyedFile* f = nullptr;
      OpenKeyedFile(f, name_);
      for (int turn = 0; turn < c.turns; ++turn) {
        LockFile(f);
        InsertKey(f, 1, 500 + turn, "2-" + std::to_string(turn));
        UnlockFile(f);
        if (!EngineOk()) _exit(1);
        char byte = 0;  // station 1 commits its own turn meanwhile
        if (write(to_first[1], &byte, 1) != 1 || read(to_second[0], &byte, 1) != 1) _exit(1);
      }
      LockFile(f);
      for (int i = 100; i < 400; ++i) InsertKey(f, 1, i + 1, "1-" + std::to_string(1000 + i));
      if (!EngineOk()) _exit(1);
      fs.writes = 0;
      fs.at_ = c.kill_at_write;
      UnlockFile(f);
      _exit(2);  // not reached
    }
    for (int turn = 0; turn < c.turns; ++turn) {
      char byte = 0;
      ASSERT_EQ(read(to_first[0], &byte, 1), 1) << c.what;
      LockFile(file_);
      InsertKey(file_, 1, 600 + turn, "3-" + std::to_string(turn));
      UnlockFile(file_);
      ASSERT_TRUE(EngineOk()) << c.what << ": " << EngineError();
      ASSERT_EQ(write(to_second[1], &byte, 1), 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.what;
    for (int fd : {to_first[0], to_first[1], to_second[0], to_second[1]}) close(fd);
    LookupKey(file_, 1, ref, "1-1399");
    EXPECT_EQ(EngineOk(), c.present) << c.what << ": " << EngineError();
    LookupKey(file_, 1, ref, "1-1050");
    EXPECT_TRUE(EngineOk()) << c.what;
    for (int turn = 0; turn < c.turns; ++turn) {
      LookupKey(file_, 1, ref, "2-" + std::to_string(turn));
      EXPECT_TRUE(EngineOk()) << c.what << ": station 2's turn " << turn;
      LookupKey(file_, 1, ref, "3-" + std::to_string(turn));
      EXPECT_TRUE(EngineOk()) << c.what << ": station 1's turn " << turn;
    }
    EXPECT_EQ(EntryCount(file_, 1), (c.present ? 400 : 100) + 2 * c.turns) << c.what;
    LockFile(file_);
    InsertKey(file_, 1, 999, "1-9999");
    UnlockFile(file_);
    EXPECT_TRUE(EngineOk()) << c.what;
    CloseKeyedFile(file_);
    IntegrityReport report = CheckKeyedFile(name_, nullptr, false);
    EXPECT_TRUE(report.sound()) << c.what << ": " << report.problems.front();
  }
}

}  // namespace
}  // namespace stockhand
