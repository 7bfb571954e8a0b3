// One counter of a shared store as the program runs it, for the tests and the benchmark that
// put several counters in processes of their own on one data folder: its station claimed there,
// the engine started with that station's driver, PARTS and REORDER opened under the opening
// lock, and the shell's lock rule on the real clock, so that a refused lock is tried again 1 ms
// apart as at the counter. The screen is headless; the questions of the open are answered from
// a script and whatever the open says is kept, not waited on.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "inventory/inventory_files.h"
#include "inventory/parts_store.h"
#include "inventory/records.h"
#include "inventory/shell_dialog.h"
#include "inventory/station_claim.h"
#include "isam/engine.h"
#include "isam/file_io.h"
#include "kit/clock.h"
#include "kit/headless.h"
#include "kit/keys.h"
#include "shell/lock_retry.h"
#include "shell/shell.h"

namespace stockhand::testing {

// The shell's dialog, but questions are answered from `answers` (Y for 'y', N otherwise; N when
// none is left) and messages and stops are written down in `said` instead of waiting.
class QuietDialog : public ShellDialog {
 public:
  QuietDialog(Shell& shell, std::string_view answers) : ShellDialog(shell), answers_(answers) {}
  void PushAnyKey(std::string_view text) override { Say(text); }
  bool AskYesNo(std::string_view text) override {
    Say(text);
    if (answers_.empty()) return false;
    char answer = answers_.front();
    answers_.remove_prefix(1);
    return answer == 'y';
  }
  void FatalStop(std::string_view text) override { Say(text); }
  void IsamErrorStop(int code, int location) override {
    Say("ISAM error " + std::to_string(code) + "  at location " + std::to_string(location));
  }
  void EndProgram() override { Say("(end)"); }
  std::string said;

 private:
  void Say(std::string_view text) {
    if (!said.empty()) said += " | ";
    said += text;
  }
  std::string_view answers_;
};

class Counter {
 public:
  explicit Counter(const std::string& dir) : data_(dir) {
    shell_.stop = [this](int, std::string_view message) { stopped_ = std::string(message); };
  }
  ~Counter() { Close(); }
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;

  // Claims the station and opens the store; `answers` answer the questions (a first morning:
  // "yy"). False with what was said in `why`. `said` (if given) receives what the open said.
  bool Open(std::string* why, std::string_view answers = {}, StationSettings settings = {},
            std::string* said = nullptr) {
    ResetEngineForTest();
    if (file_system_) SetEngineFileSystem(file_system_);
    if (!station_.Claim(data_, settings, why)) return false;
    QuietDialog dialog(shell_, answers);
    bool opened = StartEngine(dialog, station_.driver()) && station_.LockOpening(nullptr, why);
    if (opened) {
      opened = OpenInventoryFiles(dialog, files_, data_);
      station_.UnlockOpening();
    }
    if (said) *said = dialog.said;
    if (!opened) *why += dialog.said + " (code " + std::to_string(EngineError()) + ")";
    return opened;
  }
  void Close() {
    if (files_.parts || files_.reorder) {
      QuietDialog dialog(shell_, {});
      CloseInventoryFiles(dialog, files_);
    }
    station_.Release();
  }

  // The engine's file system for the next Open (nullptr: the real one).
  void set_file_system(FileSystem* fs) { file_system_ = fs; }

  int number() const { return station_.number(); }
  InventoryFiles& files() { return files_; }
  Shell& shell() { return shell_; }

  // The heart of posting a sold line: under the write lock the part is found and read again,
  // its quantity lowered by `quantity` and the record rewritten. `lock_wait` receives the time
  // spent getting the lock. False when any step failed.
  bool Sell(std::string_view part_number, int16_t quantity,
            std::chrono::nanoseconds* lock_wait = nullptr) {
    auto asked = std::chrono::steady_clock::now();
    KeyForAGivenUpLock();
    if (!LockWithRetry(shell_, files_.parts)) return false;
    if (lock_wait) *lock_wait = std::chrono::steady_clock::now() - asked;
    int32_t ref = 0;
    LookupKey(files_.parts, kPartNumberKey, ref, MakeKey(part_number, kPartNumberKeyWidth));
    PartBytes bytes{};
    if (EngineOk()) ReadRecord(files_.parts, ref, bytes.data(), bytes.size());
    if (EngineOk()) {
      PartRecord part = DecodePartRecord(bytes.data());
      part.QuantityAvailable = static_cast<int16_t>(part.QuantityAvailable - quantity);
      bytes = EncodePartRecord(part);
      RewriteRecord(files_.parts, ref, bytes.data(), bytes.size());
    }
    bool ok = EngineOk();
    UnlockFile(files_.parts);
    return ok && EngineOk();
  }

  // A new part with both keys, under the lock.
  bool AddPart(std::string_view number, std::string_view description, int16_t quantity) {
    PartRecord part;
    part.PartNumber = MakeKey(number, kPartNumberKeyWidth);  // stored blank-padded
    part.Description = std::string(description);
    part.QuantityAvailable = quantity;
    int32_t ref = 0;
    KeyForAGivenUpLock();
    return PartsStore(shell_, files_).AddPart(part, ref) == StoreResult::kOk;
  }

  // Looks the part up without the lock. A call refused while another station writes is tried
  // again 1 ms apart (the browse and the forms would ask the operator after a while).
  std::optional<PartRecord> Find(std::string_view number) {
    int32_t ref = 0;
    Repeat([&] {
      LookupKey(files_.parts, kPartNumberKey, ref, MakeKey(number, kPartNumberKeyWidth));
    });
    if (!EngineOk()) return std::nullopt;
    PartBytes bytes{};
    Repeat([&] { ReadRecord(files_.parts, ref, bytes.data(), bytes.size()); });
    if (!EngineOk()) return std::nullopt;
    return DecodePartRecord(bytes.data());
  }

  // Every entry of index `key` in order, without the lock (retried as Find is). Like a browse,
  // it finds its place again when another station's change has taken its position away.
  std::vector<std::string> Keys(int key) {
    std::vector<std::string> keys;
    int32_t ref = 0;
    std::string k;
    Repeat([&] { SeekKey(files_.parts, key, ref, k); });
    while (EngineOk()) {
      keys.push_back(k);
      const std::string last = k;
      const int32_t last_ref = ref;
      Repeat([&] { KeyAfter(files_.parts, key, ref, k); });
      if (EngineError() != kIsamNoPositionAfter) continue;
      ref = last_ref, k = last;
      Repeat([&] { SeekKeyAndRef(files_.parts, key, ref, k, 1); });
      if (EngineOk() && ref == last_ref && k == last)
        Repeat([&] { KeyAfter(files_.parts, key, ref, k); });
    }
    return keys;
  }

  // Repeats `call` while it fails with a class-2 code, up to 1000 times.
  template <class Call>
  static void Repeat(Call call) {
    for (int refused = 0;; ++refused) {
      call();
      if (EngineOk() || ErrorClass() != 2 || refused >= kLockAttemptLimit) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // What a stop of the shell said last ("" when none).
  const std::string& stopped() const { return stopped_; }

 private:
  // A lock refused past its limit ends in "... ABORTING  PUSH ANY KEY.", which waits for a key
  // however long it takes. The operator's key is typed ahead, so that a station that gave up
  // reports its failed sale (and the test fails) instead of waiting for ever.
  void KeyForAGivenUpLock() {
    if (backend_.keys_left() == 0) backend_.Press(CharKey(kKeyEnter));
  }

  DataDirectory data_;
  FileSystem* file_system_ = nullptr;
  VirtualClock keys_clock_;
  HeadlessBackend backend_{keys_clock_};
  RealClock clock_;
  Console console_{backend_, clock_};
  Shell shell_{console_};
  Station station_;
  InventoryFiles files_;
  std::string stopped_;
};

// A counter (or any work) in a child process, and the two pipes between it and its parent: the
// child writes lines for the parent and waits for the parent's go.
class StationProcess {
 public:
  StationProcess(const StationProcess&) = delete;
  StationProcess& operator=(const StationProcess&) = delete;
  // Runs `work` in a new process; its result is the child's exit code. `work` gets the
  // writing end for its lines and a function that waits for the parent's go.
  explicit StationProcess(
      std::function<int(FILE* out, const std::function<void()>& wait_go)> work) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      for (int fd : ParentEnds()) close(fd);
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
    ParentEnds().push_back(up[0]);
    ParentEnds().push_back(go_);
  }
  ~StationProcess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (from_) {
      Forget(fileno(from_));
      std::fclose(from_);
    }
    Go();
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
    if (go_ < 0) return;
    Forget(go_);
    close(go_);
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
  // The parent's ends of the pipes of every child still running. A child closes them at once:
  // held open by a child started later, an earlier child's go pipe would never close (and its
  // go never come until the later one ended), so the children would run one after another.
  static std::vector<int>& ParentEnds() {
    static std::vector<int> ends;
    return ends;
  }
  static void Forget(int fd) { std::erase(ParentEnds(), fd); }

  pid_t pid_ = -1;
  FILE* from_ = nullptr;
  int go_ = -1;
  bool reaped_ = false;
};

}  // namespace stockhand::testing
