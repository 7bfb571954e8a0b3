// Two stations in two processes sharing one keyed file through the POSIX lock driver: a writer
// keeps the other station out, and each station takes in the other's changes at its next call.
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace
}  // namespace stockhand
