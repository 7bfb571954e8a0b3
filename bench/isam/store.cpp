/*
 * The steps common to the stores: creating one afresh, switching its durability and syncing its
 * files.
 */
#include "store.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace stockhand::bench {

bool Store::Create(const std::string& dir) {
  // Closed while dir_ still holds the old path, which a store's Close may use.
  Close();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  dir_ = dir;
  // Cleared before CreateFiles, as a store's Open may apply it.
  durable_ = false;
  return CreateFiles();
}

bool Store::SetDurable(bool durable) {
  if (!SwitchDurable(durable)) return false;
  durable_ = durable;
  return !durable || (Flush() && SyncFiles());
}

bool Store::SyncFiles() const {
  bool ok = true;
  for (const std::string& path : Files()) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // ok is tested last, so one failure does not stop later files being synced.
    ok = fd >= 0 && fsync(fd) == 0 && ok;
    if (fd >= 0) close(fd);
  }
  return ok;
}

std::vector<std::string> Store::Files() const {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir_, ec))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  return files;
}

}  // namespace stockhand::bench
