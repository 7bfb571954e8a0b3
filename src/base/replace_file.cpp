#include "base/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/paths.h"

namespace stockhand {
namespace {

constexpr int kRandomDigits = 16;
constexpr int kNameAttempts = 8;

// 16 hexadecimal digits from the system's random source; empty when it cannot give them.
std::string RandomDigits() {
  uint8_t bytes[kRandomDigits / 2];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

bool IsRandomPart(const std::string& text) {
  if (text.size() != kRandomDigits) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// An exclusive lock on the whole file, held by this open file description; false when another
// holds one (or the file system has no locks).
bool LockWhole(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Removes the temporaries of `path` that a writer left behind when it died: regular files of the
// pattern that nobody holds locked.
void RemoveStaleTemporaries(const std::string& path) {
  const std::string prefix = FileNameOf(path) + ".new-";
  const std::string folder = DirectoryOf(path);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0 || !IsRandomPart(name.substr(prefix.size()))) {
      continue;
    }
    const std::string full = folder + "/" + name;
    const int fd = open(full.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;  // a link, or not ours to open
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && LockWhole(fd)) (void)unlink(full.c_str());
    close(fd);
  }
  closedir(dir);
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Creates a fresh temporary for `path`; its name in *name. -1 when none can be made.
int CreateTemporary(const std::string& path, mode_t mode, std::string* name) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string digits = RandomDigits();
    if (digits.empty()) return -1;
    *name = TemporaryPrefix(path) + digits;
    const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::string TemporaryPrefix(const std::string& path) {
  return path + ".new-";
}

ReplaceResult ReplaceFile(const std::string& path, std::span<const uint8_t> bytes,
                          const ReplaceMode& mode) {
  RemoveStaleTemporaries(path);
  std::string temporary;
  const int fd = CreateTemporary(path, mode.create, &temporary);
  if (fd < 0) return ReplaceResult::kCannotCreate;
  (void)LockWhole(fd);  // keeps the clean-up of another station off it; without locks, still safe
  bool ok = true;
  struct stat old {};
  if (mode.keep_old && lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    ok = fchmod(fd, old.st_mode & 07777) == 0;
  }
  ok = ok && WriteAll(fd, bytes) && fsync(fd) == 0;
  if (ok) ok = rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) (void)unlink(temporary.c_str());
  // The lock goes with the close, after the rename; the contents were synced before, so a close
  // error cannot undo a replacement that took place.
  (void)close(fd);
  if (!ok) return ReplaceResult::kWriteFailed;
  // Makes the rename itself durable; a folder that cannot be synced is no reason to fail.
  (void)SyncDirectoryOf(path);
  return ReplaceResult::kOk;
}

}  // namespace stockhand
