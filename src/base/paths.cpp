/*
 * Splits paths at the last slash as plain text, without looking at the disk, and syncs a folder
 * through a descriptor opened on it.
 */
#include "base/paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace stockhand {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/PARTS.DAT" the part before the slash is empty, so the root is named outright.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int SyncDirectoryOf(const std::string& path) {
  const int fd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  // A sync interrupted by a signal is tried again.
  while (fsync(fd) != 0) {
    if (errno == EINTR) continue;
    err = errno;
    break;
  }
  close(fd);
  return err;
}

}  // namespace stockhand
