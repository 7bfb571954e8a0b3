/*
 * Turns each lock or unlock request into one fcntl call that does not wait: a region held through
 * another open file description gives false at once, leaving any retry to the caller.
 */
#include "isam/posix_lock_driver.h"

#include <fcntl.h>

#include "isam/file_io.h"

namespace stockhand {
namespace {

bool SetLock(FileIo& file, short type, int32_t offset, int32_t length) {
  int fd = file.NativeHandle();
  if (fd < 0) return true;
  // The braces also zero l_pid, which F_OFD_SETLK requires.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = length;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

bool PosixLockDriver::LockRegion(FileIo& file, int32_t offset, int32_t length) {
  return SetLock(file, F_WRLCK, offset, length);
}

bool PosixLockDriver::UnlockRegion(FileIo& file, int32_t offset, int32_t length) {
  return SetLock(file, F_UNLCK, offset, length);
}

}  // namespace stockhand
