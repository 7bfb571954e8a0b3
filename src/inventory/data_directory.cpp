/*
 * Turns the store's file names into paths inside its directory. All paths are put together by
 * Path; only the erased-items name depends on the disk, and it is looked up afresh on each call,
 * so it follows files that come and go. No file is created or opened here.
 */
#include "inventory/data_directory.h"

#include <dirent.h>
#include <strings.h>

#include <cstdio>

#include "shell/password_store.h"

namespace stockhand {

std::string DataDirectory::Path(std::string_view name) const {
  // This return also guards back() below, which is undefined on an empty string.
  if (directory_.empty()) return std::string(name);
  std::string path = directory_;
  if (path.back() != '/') path += '/';
  return path + std::string(name);
}

std::string DataDirectory::PasswordFile() const {
  return Path(kPasswordFileName);
}

std::string DataDirectory::DeletedItemsFile() const {
  // opendir needs a real name for the current directory. The "." serves the listing only; the
  // returned path is still bare.
  const std::string listed = directory_.empty() ? "." : directory_;
  DIR* dir = opendir(listed.c_str());
  std::string found;
  if (dir != nullptr) {
    while (const dirent* entry = readdir(dir)) {
      std::string_view name = entry->d_name;
      if (strcasecmp(entry->d_name, kDeletedItemsFileName) != 0) continue;
      if (name == kDeletedItemsFileName) {
        found = name;
        break;
      }
      // Of several spellings the smallest wins, so the choice does not depend on the listing.
      if (found.empty() || name < found) found = name;
    }
    closedir(dir);
  }
  // A directory that could not be opened ends here as well, with the default name.
  return Path(found.empty() ? std::string(kDeletedItemsFileName) : found);
}

std::string DataDirectory::HeldBillFile(int station) const {
  // The range keeps the extension at exactly three digits, as in 42 giving "042".
  if (station < 1 || station > 999) station = 1;
  char name[32];
  std::snprintf(name, sizeof name, "%s.%03d", kHeldBillFileStem, station);
  return Path(name);
}

}  // namespace stockhand
