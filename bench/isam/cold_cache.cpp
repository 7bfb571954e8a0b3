#include "cold_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace stockhand::bench {

namespace {

// Pages of the open file that are cached, counted through a read-only map and mincore().
bool CountResident(int fd, size_t length, size_t* resident, size_t* pages) {
  long page = sysconf(_SC_PAGESIZE);
  size_t count = (length + size_t(page) - 1) / size_t(page);
  *pages += count;
  if (length == 0) return true;
  void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return false;
  std::vector<unsigned char> in_core(count);
  bool ok = mincore(map, length, in_core.data()) == 0;
  for (unsigned char c : in_core) *resident += c & 1;
  munmap(map, length);
  return ok;
}

}  // namespace

ColdResult DropFromPageCache(const std::vector<std::string>& files) {
  ColdResult result;
  size_t resident = 0, pages = 0;
  for (const std::string& path : files) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
      result.ok = false;
      continue;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && fsync(fd) == 0 &&
              posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 &&
              CountResident(fd, size_t(st.st_size), &resident, &pages);
    result.ok = result.ok && ok;
    close(fd);
  }
  result.resident_fraction = pages ? double(resident) / double(pages) : 0;
  return result;
}

}  // namespace stockhand::bench
