/*
 * Adds up the pages of the files and how many are still cached, and returns the ratio. A file that
 * cannot be opened or synced is left out of both sums and clears ok; one whose advice or check
 * fails counts as wholly cached.
 */
#include "cold_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace stockhand::bench {

namespace {

// Pages of the open file that are cached, counted through a read-only map and mincore().
bool CountResident(int fd, size_t length, size_t* resident) {
  // mmap() rejects a zero length, so an empty file succeeds here with nothing to count.
  if (length == 0) return true;
  size_t page = size_t(sysconf(_SC_PAGESIZE));
  void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return false;
  // One byte per page, rounded up: with 4096-byte pages, 4097 bytes need 2 entries.
  std::vector<unsigned char> in_core((length + page - 1) / page);
  bool ok = mincore(map, length, in_core.data()) == 0;
  for (unsigned char c : in_core) *resident += c & 1;
  munmap(map, length);
  return ok;
}

}  // namespace

ColdResult DropFromPageCache(const std::vector<std::string>& files) {
  ColdResult result;
  size_t resident = 0, pages = 0;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  for (const std::string& path : files) {
    int fd = open(path.c_str(), O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || fsync(fd) != 0) {
      result.ok = false;
      if (fd >= 0) close(fd);
      continue;
    }
    size_t length = size_t(st.st_size), count = (length + page - 1) / page;
    pages += count;
    int advice = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    size_t cached = 0;
    // posix_fadvise() returns its error number and does not set errno.
    if (advice != 0) {
      result.refused = "posix_fadvise(DONTNEED): " + std::string(std::strerror(advice));
      cached = count;
    } else if (!CountResident(fd, length, &cached)) {
      result.refused = "mincore: " + std::string(std::strerror(errno));
      cached = count;  // not known: counted as cached, never as cold
    }
    resident += cached;
    close(fd);
  }
  // With no pages counted the fraction is 0, which avoids dividing by zero.
  result.resident_fraction = pages ? double(resident) / double(pages) : 0;
  return result;
}

}  // namespace stockhand::bench
