/*
 * Reads and writes whole files through POSIX descriptors and turns failures into a message with
 * the path and the system's reason. The three writers share WriteAndSync and differ in their open
 * flags, in whether the file is cut, and in what follows. WriteFileSafely adds a rename and a sync
 * of the directory.
 */
#include "file_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace stockhand {
namespace {

// Takes the reason from errno, so errno must still belong to the failed call. Returning false lets
// callers write `return Fail(...)`.
bool Fail(const std::string& what, const std::string& path, std::string& error) {
  error = what + " " + path + ": " + std::strerror(errno);
  return false;
}

// Writes all of `bytes` at `offset` of fd.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes, off_t offset) {
  size_t done = 0;
  while (done < bytes.size()) {
    // pwrite may take only part of the bytes, so the loop goes on from `done`; a call interrupted
    // by a signal is repeated.
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, offset + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so one is supplied for the message.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

// Opens with `flags`, writes at `offset` (or at the end), cuts when asked, syncs, closes.
bool WriteAndSync(const std::string& path, int flags, const std::vector<uint8_t>& bytes, bool cut,
                  std::string& error) {
  int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return Fail("cannot open", path, error);
  off_t offset = 0;
  if (flags & O_APPEND) offset = lseek(fd, 0, SEEK_END);
  // The first failure stops the chain, so the sync comes last and covers both the bytes and the
  // new length.
  bool ok = offset >= 0 && WriteAll(fd, bytes, offset) &&
            (!cut || ftruncate(fd, off_t(bytes.size())) == 0) && fsync(fd) == 0;
  // close can change errno, so the reason for an earlier failure is kept across it.
  int saved = errno;
  if (close(fd) != 0 && ok) return Fail("cannot close", path, error);
  errno = saved;
  return ok || Fail("cannot write", path, error);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail("cannot open", path, error);
  bytes.clear();
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      close(fd);
      errno = saved;
      return Fail("cannot read", path, error);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  close(fd);
  return true;
}

bool OverwriteInPlace(const std::string& path, const std::vector<uint8_t>& bytes,
                      std::string& error) {
  // Without O_TRUNC the old bytes stay until overwritten; 4 bytes over a 10-byte file leave 10
  // until the cut makes it 4.
  return WriteAndSync(path, O_RDWR | O_CREAT, bytes, true, error);
}

bool WriteFileSafely(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string& error) {
  std::string tmp = path + ".tmp";
  if (!WriteAndSync(tmp, O_WRONLY | O_CREAT | O_TRUNC, bytes, false, error)) {
    unlink(tmp.c_str());
    return false;
  }
  // The temporary file is already synced here, so the name never moves to contents still waiting
  // to be written.
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return Fail("cannot rename to", path, error);
  }
  return SyncDirectoryOf(path, error);
}

bool AppendToFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  // No cut here: it would shorten the file to the length of the appended bytes alone.
  return WriteAndSync(path, O_WRONLY | O_CREAT | O_APPEND, bytes, false, error);
}

bool SyncDirectoryOf(const std::string& path, std::string& error) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare name such as `PARTS.DAT` has an empty parent path, which open would reject, so the
  // current directory is named.
  const std::string dir = parent.empty() ? std::string(".") : parent.string();
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail("cannot open", dir, error);
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok || Fail("cannot sync", dir, error);
}

}  // namespace stockhand
