// What the real printer targets share: writing to a descriptor within a stall limit, with a
// broken pipe reported as EPIPE instead of ending the program.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace stockhand {

// A descriptor closed with its owner.
class Descriptor {
 public:
  Descriptor() = default;
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  bool open() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Takes `fd` (-1 for none) in place of the one held; errno stays as the caller left it.
  void Reset(int fd) {
    int saved = errno;
    Close();
    fd_ = fd;
    errno = saved;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Writes every byte of `bytes` to `fd` (which may be non-blocking). Returns 0, or the error
// number of the write that failed, or ETIMEDOUT when no byte could be written for `stall_ms`
// (a negative limit waits as long as it takes). SIGPIPE is held back and discarded meanwhile.
int WriteAllWithin(int fd, std::string_view bytes, int stall_ms);

}  // namespace stockhand
