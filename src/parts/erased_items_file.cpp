#include "parts/erased_items_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/paths.h"

namespace stockhand {
namespace {

// Closes the descriptor (and with it the flock) when it goes.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

int LockExclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Cuts a tail shorter than a record (an append torn by a crash) off the end; `size` receives
// the length that is left.
int DropTornTail(int fd, off_t& size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  size = st.st_size - st.st_size % kPartRecordSize;
  if (size == st.st_size) return 0;
  if (::ftruncate(fd, size) != 0) return errno;
  return 0;
}

int WriteAll(int fd, const PartBytes& record) {
  size_t put = 0;
  while (put < record.size()) {
    const ssize_t n = ::write(fd, record.data() + put, record.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    put += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

int AppendErasedItem(const std::string& path, const PartBytes& record) {
  OpenFile file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (file.fd() < 0) return errno;
  int error = LockExclusive(file.fd());
  off_t before = 0;
  if (error == 0) error = DropTornTail(file.fd(), before);
  if (error != 0) return error;
  error = WriteAll(file.fd(), record);
  if (error == 0 && ::fsync(file.fd()) != 0) error = errno;
  // The first append creates the file: its folder entry is made durable too.
  if (error == 0) error = SyncDirectoryOf(path);
  if (error != 0) {
    // The part stays on file, so its copy must not stay in the list: what reached the file is
    // taken back where the system lets us (a torn piece left over is cut by the next append).
    if (::ftruncate(file.fd(), before) == 0) (void)::fsync(file.fd());
  }
  return error;
}

}  // namespace stockhand
