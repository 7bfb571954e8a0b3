/*
 * A backup runs in three stages: the target is made and compared with the source, the keyed files
 * are opened and locked while the directory is copied, and the copies are checked after the engine
 * has stopped. A failure reported in the locked stage only clears ok, so control still reaches the
 * closing and the engine stop. Files copied before a failure stay in the target.
 */
#include "backup.h"

#include <filesystem>
#include <system_error>

#include "file_copy.h"
#include "inventory/data_directory.h"
#include "inventory/inventory_files.h"
#include "isam/engine.h"
#include "store_check.h"
#include "tool_store.h"

namespace stockhand {
namespace {

namespace fs = std::filesystem;

bool SameDirectory(const std::string& a, const std::string& b) {
  std::error_code ec;
  // An empty name means the current directory; an error from the comparison goes into ec instead
  // of being thrown.
  return fs::equivalent(a.empty() ? "." : a, b, ec);
}

// Copies every regular file of `dir` into `target`.
bool CopyFiles(const std::string& dir, const std::string& target, std::ostream& out) {
  std::error_code ec;
  int copied = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.empty() ? "." : dir, ec)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(entry.path().string(), bytes, error) ||
        !WriteFileSafely((fs::path(target) / name).string(), bytes, error)) {
      out << "backup: " << error << '\n';
      return false;
    }
    ++copied;
  }
  // A directory that cannot be opened gives an empty loop, so only ec tells it from one without
  // files.
  if (ec) {
    out << "backup: cannot list " << dir << ": " << ec.message() << '\n';
    return false;
  }
  out << "backup: " << copied << " files copied into " << target << '\n';
  return true;
}

}  // namespace

bool BackupStore(const std::string& dir, const std::string& target, std::ostream& out) {
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec || !fs::is_directory(target)) {
    out << "backup: cannot make the directory " << target << '\n';
    return false;
  }
  // Compared only now because equivalent needs existing paths.
  if (SameDirectory(dir, target)) {
    out << "backup: " << target << " is the data directory itself\n";
    return false;
  }
  if (!StartToolEngine(out)) return false;
  InventoryFiles files;
  bool ok = OpenStoreFiles(files, dir, false, out);
  if (!ok) out << "backup: PARTS and REORDER do not both open; nothing is copied\n";
  if (ok && !(LockForTool(files.parts) && LockForTool(files.reorder))) {
    out << "backup: another station holds PARTS or REORDER; nothing is copied\n";
    ok = false;
  }
  ok = ok && CopyFiles(dir, target, out);
  // After a failed open either handle may be null.
  for (KeyedFile** file : {&files.parts, &files.reorder})
    if (*file) CloseKeyedFile(*file);
  StopToolEngine();
  if (!ok) return false;
  for (const char* name : {kPartsFileName, kReorderFileName}) {
    for (const std::string& problem : CheckStoreFile(DataDirectory(target).Path(name))) {
      out << "backup: " << name << ": " << problem << '\n';
      // The loop goes on, so every problem in both files is printed.
      ok = false;
    }
  }
  if (ok) out << "backup: the copy of PARTS and REORDER is sound\n";
  return ok;
}

}  // namespace stockhand
