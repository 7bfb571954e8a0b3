/*
 * Runs the engine for one command and waits out other stations. Locking and opening are tried
 * again only while the error is of class 2, up to kLockAttempts times with kLockPause between
 * tries; any other error is given back at once. While the files open, ToolDialog stands between
 * the inventory layer and the stream, and the code it keeps from a reported failure decides
 * whether another try is made.
 */
#include "tool_store.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "inventory/data_directory.h"
#include "inventory/inventory_files.h"
#include "isam/engine.h"
#include "isam/posix_lock_driver.h"
#include "isam/station_driver.h"

namespace stockhand {
namespace {

// A counter holds its lock for one change (milliseconds); a few seconds means it is stuck or
// another maintenance command is at work.
constexpr int kLockAttempts = 500;
// 500 tries with 10 ms between them come to about five seconds of sleeping.
constexpr auto kLockPause = std::chrono::milliseconds(10);

// The budget of the page cache for a command: enough for any walk, small beside a counter.
constexpr uint64_t kToolCacheBytes = uint64_t{4} << 20;

// The engine is handed this object's address, so it is a static that lives until the program ends.
PosixLockDriver& ToolDriver() {
  static PosixLockDriver driver(kToolStationNumber, kToolStationCount);
  return driver;
}

}  // namespace

bool StartToolEngine(std::ostream& err) {
  SelectStationDriver(&ToolDriver());
  EngineStartWithBudget(kToolCacheBytes);
  if (EngineOk()) return true;
  err << "stockhand-db: the engine would not start (" << EngineError() << ")\n";
  return false;
}

void StopToolEngine() {
  FreePageBuffers();
  EngineStop();
}

bool LockForTool(KeyedFile* file) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    LockFile(file);
    if (EngineOk() || ErrorClass() != 2) return EngineOk();
    std::this_thread::sleep_for(kLockPause);
  }
  return false;
}

bool OpenStoreFiles(InventoryFiles& files, const std::string& dir, bool may_create,
                    std::ostream& say) {
  for (int attempt = 0;; ++attempt) {
    // A new buffer for each try, so that only the last try's messages reach the caller.
    std::ostringstream said;
    ToolDialog dialog(said, may_create);
    if (OpenInventoryFiles(dialog, files, DataDirectory(dir))) {
      say << said.str();
      return true;
    }
    // One file may have opened while the other was held; it is closed before the next try opens
    // both.
    for (KeyedFile** file : {&files.parts, &files.reorder})
      if (*file) CloseKeyedFile(*file);
    // Judged by the code the dialog kept, since the closes above go through the engine too.
    if (ErrorClassOf(dialog.last_code()) != 2 || attempt + 1 >= kLockAttempts) {
      say << said.str();
      return false;
    }
    std::this_thread::sleep_for(kLockPause);
  }
}

int16_t RecoverByOpening(const std::string& name) {
  for (int attempt = 0;; ++attempt) {
    KeyedFile* file = nullptr;
    OpenKeyedFile(file, name);
    // Read before the close can change it.
    int16_t code = EngineError();
    if (code == 0) {
      CloseKeyedFile(file);
      return 0;
    }
    if (ErrorClassOf(code) != 2 || attempt + 1 >= kLockAttempts) return code;
    std::this_thread::sleep_for(kLockPause);
  }
}

void ToolDialog::PushAnyKey(std::string_view text) {
  last_code_ = EngineError();
  err_ << text << '\n';
}

bool ToolDialog::AskYesNo(std::string_view text) {
  err_ << text << (may_create_ ? " Y" : " N") << '\n';
  return may_create_;
}

void ToolDialog::ShowBottomLine(std::string_view text, int, uint8_t) {
  if (!text.empty()) err_ << text << '\n';
}

bool ToolDialog::LockWithRetry(KeyedFile* file) {
  return LockForTool(file);
}

void ToolDialog::FatalStop(std::string_view text) {
  err_ << text << '\n';
  stopped_ = true;
}

void ToolDialog::IsamErrorStop(int code, int location) {
  err_ << "ISAM error " << code << "  at location " << location << '\n';
  stopped_ = true;
}

}  // namespace stockhand
