// Ways out of the program in the middle of locked work, in a child process: a kill that no
// program can catch leaves the file marked (the next open refuses it with 10010); every way out
// that the exit hook sees (SIGTERM, SIGHUP, a fatal stop, a normal exit) leaves it sound.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "base/bytes.h"
#include "base/exit_hooks.h"
#include "isam/test_support.h"

namespace stockhand {
namespace {

enum class WayOut { kKill, kTerm, kHangUp, kFatalStop, kNormalExit };

// In the child: create the file, insert parts under the lock, tell the parent, then wait for it
// (or leave by itself).
[[noreturn]] void ChildWork(const std::string& name, WayOut way, int ready_fd, int wait_fd) {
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
    int32_t ref = 0;
    InsertRecord(f, ref, record.data());
    InsertKey(f, 1, ref, "1-" + std::to_string(i));
    InsertKey(f, 2, ref, "PART " + std::to_string(i % 17));
    if (!EngineOk()) _exit(4);
  }
  if (way == WayOut::kFatalStop) ExitWithMessage(0, "");
  if (way == WayOut::kNormalExit) std::exit(0);
  char byte = 1;
  if (write(ready_fd, &byte, 1) != 1) _exit(5);
  (void)!read(wait_fd, &byte, 1);  // the parent never writes: blocks until the signal
  _exit(6);
}

struct Case {
  const char* name;
  WayOut way;
  int signal;
  int exit_code;
  int16_t open_code;
};

class WayOutTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { ResetEngineForTest(); }
  void TearDown() override { ResetEngineForTest(); }
};

TEST_P(WayOutTest, NextOpenSeesWhatTheExitHookDid) {
  const Case& c = GetParam();
  TempDir dir;
  std::string name = dir.File("PARTS");
  int ready[2], wait[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(wait), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) ChildWork(name, c.way, ready[1], wait[0]);
  close(ready[1]);
  if (c.signal) {
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    kill(child, c.signal);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(ready[0]);
  close(wait[0]);
  close(wait[1]);
  if (c.way == WayOut::kKill) {
    ASSERT_TRUE(WIFSIGNALED(status));
  } else {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
  }
  EngineStartWithBudget(16 * kPageBufferBytes);
  KeyedFile* f = nullptr;
  OpenKeyedFile(f, name);
  EXPECT_EQ(EngineError(), c.open_code);
  if (!f) return;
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
                         ::testing::Values(Case{"Kill", WayOut::kKill, SIGKILL, 0, kIsamDefective},
                                           Case{"Terminate", WayOut::kTerm, SIGTERM, 128 + SIGTERM,
                                                0},
                                           Case{"HangUp", WayOut::kHangUp, SIGHUP, 128 + SIGHUP, 0},
                                           Case{"FatalStop", WayOut::kFatalStop, 0, 0, 0},
                                           Case{"NormalExit", WayOut::kNormalExit, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {

// Passes every call to the real files and raises SIGTERM inside the Nth write, as a terminal
// going away in the middle of an engine operation would.
class SignalInWriteFs : public FileSystem {
 public:
  explicit SignalInWriteFs(long at) : at_(at) {}
  int Open(const std::string& path, std::unique_ptr<FileIo>* file) override {
    std::unique_ptr<FileIo> inner;
    int err = PosixFileSystem().Open(path, &inner);
    if (err == 0) *file = std::make_unique<File>(std::move(inner), *this);
    return err;
  }
  int Create(const std::string& path, std::unique_ptr<FileIo>* file) override {
    std::unique_ptr<FileIo> inner;
    int err = PosixFileSystem().Create(path, &inner);
    if (err == 0) *file = std::make_unique<File>(std::move(inner), *this);
    return err;
  }
  int Delete(const std::string& path) override { return PosixFileSystem().Delete(path); }
  bool Exists(const std::string& path) override { return PosixFileSystem().Exists(path); }
  int Stat(const std::string& path) override { return PosixFileSystem().Stat(path); }
  long writes = 0;
  long at_;
  int held_fd = -1;  // receives 'H' when a raised signal did not end the process at once

 private:
  class File : public FileIo {
   public:
    File(std::unique_ptr<FileIo> inner, SignalInWriteFs& fs) : inner_(std::move(inner)), fs_(fs) {}
    int ReadAt(uint64_t o, void* b, size_t n, size_t* got) override {
      return inner_->ReadAt(o, b, n, got);
    }
    int WriteAt(uint64_t o, const void* b, size_t n, size_t* put) override {
      if (++fs_.writes == fs_.at_) {
        raise(SIGTERM);  // held by the operation's guard: raise returns
        char held = 'H';
        (void)!write(fs_.held_fd, &held, 1);
      }
      return inner_->WriteAt(o, b, n, put);
    }
    int Truncate(uint64_t size) override { return inner_->Truncate(size); }
    int Size(uint64_t* size) override { return inner_->Size(size); }

   private:
    std::unique_ptr<FileIo> inner_;
    SignalInWriteFs& fs_;
  };
};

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
    static SignalInWriteFs fs(0);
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
