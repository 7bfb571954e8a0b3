#include "isam/file_io.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"

namespace stockhand {
namespace {

// Repeats a positioned transfer until all n bytes have moved, the end of the file is met (a
// transfer of 0 bytes) or a call fails other than by EINTR; *moved receives what did move.
template <typename Transfer>
int TransferAll(uint64_t offset, size_t n, size_t* moved, Transfer transfer) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = transfer(done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      *moved = done;
      return errno;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  *moved = done;
  return 0;
}

// ---- Reads through a shared map, safe from SIGBUS --------------------------------------------
// A page of a map that lies wholly past the end of its file (another process cut the file
// short) raises SIGBUS when touched. A copy out of a map runs under a guard: the handler jumps
// back out of the copy, which then reports failure. SA_NODEFER keeps SIGBUS unblocked after the
// jump, so no signal mask has to be saved or restored on the way in. A SIGBUS outside a guarded
// copy goes to the handler that was there before, or ends the program as it would have.

// volatile: the stores around the copy must stay where they are, on both sides of its reads.
thread_local sigjmp_buf* volatile t_copy_guard = nullptr;
struct sigaction g_previous_sigbus;

void OnSigbus(int sig, siginfo_t* info, void* context) {
  if (sigjmp_buf* guard = t_copy_guard) {
    t_copy_guard = nullptr;
    siglongjmp(*guard, 1);
  }
  if (g_previous_sigbus.sa_flags & SA_SIGINFO) {
    g_previous_sigbus.sa_sigaction(sig, info, context);
  } else if (g_previous_sigbus.sa_handler != SIG_DFL && g_previous_sigbus.sa_handler != SIG_IGN) {
    g_previous_sigbus.sa_handler(sig);
  } else {
    sigaction(SIGBUS, &g_previous_sigbus, nullptr);  // the faulting access comes again, unguarded
  }
}

bool InstallSigbusGuard() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnSigbus;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    installed = sigaction(SIGBUS, &action, &g_previous_sigbus) == 0;
  });
  return installed;
}

// Copies n bytes out of or into a map; false when the map's side lies past the end of its file
// or (into it) a page could not be given disk space.
[[gnu::noinline]] bool GuardedCopy(void* dst, const void* src, size_t n) {
  sigjmp_buf guard;
  if (sigsetjmp(guard, 0) != 0) return false;
  t_copy_guard = &guard;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(dst, src, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_copy_guard = nullptr;
  return true;
}

// The reservation of address space for a file's map: twice the bytes needed, at least this
// much, so that a growing file is remapped only now and then. Address space costs nothing until
// pages are touched, and touched pages are the operating system's cache of the file, shared with
// every process and every read call, not memory of this program's own.
constexpr uint64_t kMinMapReserve = uint64_t{64} << 20;

// The span of [begin, end) (begin page-aligned) that is not yet in the operating system's cache:
// from its first page missing there to its last, asked of mincore() through a read-only map that
// touches no page (so a file cut short meanwhile raises nothing). The whole range when the map or
// the question fails.
std::pair<uint64_t, uint64_t> UncachedSpan(int fd, uint64_t begin, uint64_t end, uint64_t page) {
  size_t length = static_cast<size_t>(end - begin);
  void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(begin));
  if (map == MAP_FAILED) return {begin, end};
  std::vector<unsigned char> cached((length + page - 1) / page);
  std::pair<uint64_t, uint64_t> span{begin, end};
  if (mincore(map, length, cached.data()) == 0) {
    size_t first = 0, last = cached.size();
    while (first < last && (cached[first] & 1)) ++first;
    while (last > first && (cached[last - 1] & 1)) --last;
    span = {begin + first * page, std::min(end, begin + last * page)};
  }
  munmap(map, length);
  return span;
}

// Hands [at, stop) of the file to /dev/null with sendfile(): the kernel reads the pages into its
// cache and the sink drops them, with no copy into this program. False when it stopped on a
// failure (no /dev/null, a file system that cannot splice, a read error); *at tells how far it
// came.
bool SendToNull(int fd, uint64_t* at, uint64_t stop) {
  int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (sink < 0) return false;
  bool done = true;
  while (*at < stop) {
    off_t from = static_cast<off_t>(*at);
    ssize_t r =
        sendfile(sink, fd, &from, static_cast<size_t>(std::min<uint64_t>(stop - *at, 1u << 30)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      done = r == 0;  // 0: the file ended early (cut short meanwhile), nothing left to read
      break;
    }
    *at += static_cast<uint64_t>(r);
  }
  close(sink);
  return done;
}

// Reads what of the range is not cached yet, from the first such page to the last, front to
// back: the kernel sees one sequential stream and reads ahead in large transfers, where the
// scattered reads to come would each wait for the disk. Not posix_fadvise(WILLNEED): that takes
// only the device's read-ahead window (often 128 KiB) and fills it page by page, several times
// slower here. Through sendfile to /dev/null where it can (copying the bytes out of the cache
// would cost about as much as reading them from the disk), else with reads into a scratch
// buffer. A cached range costs one mincore(). Any failure ends the reading early and is not
// reported (Prefetch changes no outcome).
void ReadIntoCache(int fd, uint64_t offset, uint64_t length) {
  struct stat st {};
  if (length == 0 || fstat(fd, &st) != 0 || offset >= static_cast<uint64_t>(st.st_size)) return;
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t end = offset + std::min(length, static_cast<uint64_t>(st.st_size) - offset);
  auto [at, stop] = UncachedSpan(fd, offset / page * page, end, page);
  if (at >= stop || SendToNull(fd, &at, stop)) return;
  constexpr size_t kPiece = size_t{256} << 10;  // small enough to stay in the processor's cache
  auto buf = std::make_unique<uint8_t[]>(kPiece);
  while (at < stop) {
    ssize_t r = pread(fd, buf.get(), static_cast<size_t>(std::min<uint64_t>(kPiece, stop - at)),
                      static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    at += static_cast<uint64_t>(r);
  }
}

class PosixFile : public FileIo {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (view_ != nullptr) munmap(view_, mapped_);
    close(fd_);
  }
  bool ReadFromMap(uint64_t offset, void* buf, size_t n) override {
    if (offset > UINT64_MAX - n) return false;
    uint64_t end = offset + n;
    if (end > known_size_ && !LearnSize(end)) return false;
    if ((view_ == nullptr || end > mapped_) && !MapTo(end)) return false;
    if (GuardedCopy(buf, static_cast<const uint8_t*>(view_) + offset, n)) return true;
    known_size_ = 0;  // cut short under the map: the next read asks the file for its size
    return false;
  }
  // Only inside the size this handle knows (no fstat: a write past it goes through WriteAt,
  // which learns the size), so that a write never lands in a page past the end of the file.
  bool WriteToMap(uint64_t offset, const void* buf, size_t n) override {
    if (offset > known_size_ || n > known_size_ - offset) return false;
    uint64_t end = offset + n;
    if ((view_ == nullptr || end > mapped_) && !MapTo(end)) return false;
    if (!view_writable_) return false;
    if (GuardedCopy(static_cast<uint8_t*>(view_) + offset, buf, n)) return true;
    known_size_ = 0;  // cut short, or no space for a page: WriteAt tells which
    return false;
  }
  // MADV_POPULATE_WRITE takes the pages as write faults would, but in one call; it reports a
  // page it cannot take (past the end of the file, no space for a hole) instead of raising
  // SIGBUS, and the hint is then simply dropped.
  void PrepareMapWrites(uint64_t offset, uint64_t length) override {
#ifdef MADV_POPULATE_WRITE
    if (length == 0 || offset > known_size_ || length > known_size_ - offset) return;
    uint64_t end = offset + length;
    if ((view_ == nullptr || end > mapped_) && !MapTo(end)) return;
    if (!view_writable_) return;
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    uint64_t from = offset / page * page;
    (void)madvise(static_cast<uint8_t*>(view_) + from, static_cast<size_t>(end - from),
                  MADV_POPULATE_WRITE);
#else
    (void)offset;
    (void)length;
#endif
  }
  void PrefetchFromMap(uint64_t offset, size_t n) override {
    if (offset > known_size_ || n > known_size_ - offset || offset + n > mapped_) return;
    const uint8_t* at = static_cast<const uint8_t*>(view_) + offset;
    for (size_t line = 0; line < n; line += 64) __builtin_prefetch(at + line);
    if (n) __builtin_prefetch(at + n - 1);
  }
  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    return TransferAll(offset, n, got, [&](size_t done, off_t at) {
      return pread(fd_, static_cast<uint8_t*>(buf) + done, n - done, at);
    });
  }
  int WriteAt(uint64_t offset, const void* buf, size_t n, size_t* put) override {
    int err = TransferAll(offset, n, put, [&](size_t done, off_t at) {
      return pwrite(fd_, static_cast<const uint8_t*>(buf) + done, n - done, at);
    });
    if (*put > 0 && offset + *put > known_size_) known_size_ = offset + *put;
    return err;
  }
  int Truncate(uint64_t size) override {
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) return errno;
    known_size_ = size;
    return 0;
  }
  int Size(uint64_t* size) override {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return errno;
    *size = static_cast<uint64_t>(st.st_size);
    known_size_ = *size;
    return 0;
  }
  bool KnownSize(uint64_t* size) override {
    if (known_size_ == 0) return false;
    *size = known_size_;
    return true;
  }
  int Sync() override {
    while (fdatasync(fd_) != 0)
      if (errno != EINTR) return errno;
    return 0;
  }
  int NativeHandle() const override { return fd_; }
  void Prefetch(uint64_t offset, uint64_t length) override { ReadIntoCache(fd_, offset, length); }

 private:
  // Asks the file for its size (another station may have grown it); true when `end` lies in it.
  bool LearnSize(uint64_t end) {
    uint64_t size = 0;
    return Size(&size) == 0 && end <= size;
  }
  // Maps (or remaps) the file shared over a reservation reaching past `end`, writable where the
  // file allows it, else read-only; the map may reach past the end of the file, whose pages
  // then fault until the file grows into them. A file that cannot be mapped is read with ReadAt
  // (and written with WriteAt) from then on; a remap that fails leaves the map as it was.
  bool MapTo(uint64_t end) {
    if (view_failed_ || !InstallSigbusGuard()) return false;
    uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    uint64_t want = end > kMinMapReserve / 2 ? end * 2 : kMinMapReserve;
    want = (want + page - 1) / page * page;
    if (want > SIZE_MAX) return false;
    void* view = MAP_FAILED;
    if (view_ != nullptr) {
      view = mremap(view_, mapped_, static_cast<size_t>(want), MREMAP_MAYMOVE);
    } else {
      view = mmap(nullptr, static_cast<size_t>(want), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
      view_writable_ = view != MAP_FAILED;
      if (view == MAP_FAILED)
        view = mmap(nullptr, static_cast<size_t>(want), PROT_READ, MAP_SHARED, fd_, 0);
    }
    if (view == MAP_FAILED) {
      if (view_ == nullptr) view_failed_ = true;
      return false;
    }
    // The map serves small reads at scattered places (a header, a record, an index page): a
    // fault reads only its own page, never the kernel's read-ahead window around it, which can
    // be megabytes (a look at a journal's header read the whole journal from the disk). The
    // cold open brings the files in with one sequential read of its own instead. Only a hint.
    (void)madvise(view, static_cast<size_t>(want), MADV_RANDOM);
    view_ = view;
    mapped_ = want;
    return true;
  }

  int fd_;
  void* view_ = nullptr;
  uint64_t mapped_ = 0;      // bytes of address space the map covers
  uint64_t known_size_ = 0;  // the file's size as last seen (0: not known)
  bool view_failed_ = false;
  bool view_writable_ = false;
};

class PosixFileSystem final : public FileSystem {
 public:
  int Open(const std::string& path, std::unique_ptr<FileIo>* file) override {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return errno;
    *file = std::make_unique<PosixFile>(fd);
    return 0;
  }
  int Create(const std::string& path, std::unique_ptr<FileIo>* file) override {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    *file = std::make_unique<PosixFile>(fd);
    return 0;
  }
  int Delete(const std::string& path) override { return unlink(path.c_str()) == 0 ? 0 : errno; }
  bool Exists(const std::string& path) override { return access(path.c_str(), F_OK) == 0; }
  int Stat(const std::string& path) override {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? 0 : errno;
  }
  int Rename(const std::string& from, const std::string& to) override {
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  int SyncDirectory(const std::string& path) override { return SyncDirectoryOf(path); }
};

// In-memory files stay small: a damaged header naming a far offset gets EFBIG, as a file-size
// limit would give it.
constexpr uint64_t kMemoryFileLimit = uint64_t{64} << 20;

class MemoryFile : public FileIo {
 public:
  explicit MemoryFile(std::shared_ptr<std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    const auto& b = *bytes_;
    size_t avail = offset >= b.size() ? 0 : b.size() - offset;
    *got = n < avail ? n : avail;
    if (*got) std::memcpy(buf, b.data() + offset, *got);
    return 0;
  }
  int WriteAt(uint64_t offset, const void* buf, size_t n, size_t* put) override {
    auto& b = *bytes_;
    *put = 0;
    if (offset + n > kMemoryFileLimit) return EFBIG;
    if (b.size() < offset + n) b.resize(offset + n, 0);
    if (n) std::memcpy(b.data() + offset, buf, n);
    *put = n;
    return 0;
  }
  int Truncate(uint64_t size) override {
    if (size > kMemoryFileLimit) return EFBIG;
    bytes_->resize(size, 0);
    return 0;
  }
  int Size(uint64_t* size) override {
    *size = bytes_->size();
    return 0;
  }
  int Sync() override { return 0; }
  // As the map of a file behaves: every byte the file holds, nothing past its end.
  bool ReadFromMap(uint64_t offset, void* buf, size_t n) override {
    const auto& b = *bytes_;
    if (offset > b.size() || n > b.size() - offset) return false;
    if (n) std::memcpy(buf, b.data() + offset, n);
    return true;
  }
  bool WriteToMap(uint64_t offset, const void* buf, size_t n) override {
    auto& b = *bytes_;
    if (offset > b.size() || n > b.size() - offset) return false;
    if (n) std::memcpy(b.data() + offset, buf, n);
    return true;
  }

 private:
  std::shared_ptr<std::vector<uint8_t>> bytes_;
};

// Forwards to the inner file, failing the transfers its file system picks.
class FaultFile : public FileIo {
 public:
  FaultFile(std::unique_ptr<FileIo> inner, FaultFileSystem& owner)
      : inner_(std::move(inner)), owner_(owner) {}
  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    if (owner_.NextFails()) {
      *got = 0;
      return EIO;
    }
    return inner_->ReadAt(offset, buf, n, got);
  }
  int WriteAt(uint64_t offset, const void* buf, size_t n, size_t* put) override {
    Follow follow = follow_;
    follow_ = Follow::kNone;
    if (follow == Follow::kPass) return inner_->WriteAt(offset, buf, n, put);
    if (follow == Follow::kFail || owner_.NextFails()) {
      *put = 0;
      if (size_t torn = follow == Follow::kFail ? 0 : Torn(n))
        (void)inner_->WriteAt(offset, buf, torn, put);
      *put = 0;
      return EIO;
    }
    return inner_->WriteAt(offset, buf, n, put);
  }
  // One transfer with the write call that follows a refused map write: when its turn to fail
  // comes, the torn bytes go through the map, the map write is refused as one that met SIGBUS
  // part way, and the write call then fails as a full disk's would; otherwise a refused map
  // write (past the end of the file) lets its write call through uncounted.
  bool WriteToMap(uint64_t offset, const void* buf, size_t n) override {
    if (owner_.NextFails()) {
      if (size_t torn = Torn(n)) (void)inner_->WriteToMap(offset, buf, torn);
      follow_ = Follow::kFail;
      return false;
    }
    bool written = inner_->WriteToMap(offset, buf, n);
    follow_ = written ? Follow::kNone : Follow::kPass;
    return written;
  }
  int Truncate(uint64_t size) override { return owner_.NextFails() ? EIO : inner_->Truncate(size); }
  int Size(uint64_t* size) override { return inner_->Size(size); }
  bool KnownSize(uint64_t* size) override { return inner_->KnownSize(size); }
  int Sync() override { return owner_.NextFails() ? EIO : inner_->Sync(); }
  int NativeHandle() const override { return inner_->NativeHandle(); }
  // Not a transfer: it is never failed and does not count.
  void Prefetch(uint64_t offset, uint64_t length) override { inner_->Prefetch(offset, length); }
  // A read through a map makes no call that can fail; when its turn to fail comes it is refused
  // as a view cut short would be, and the caller's file call that follows counts on.
  bool ReadFromMap(uint64_t offset, void* buf, size_t n) override {
    return !owner_.NextFails() && inner_->ReadFromMap(offset, buf, n);
  }
  // Only hints, that cannot fail: not counted.
  void PrefetchFromMap(uint64_t offset, size_t n) override { inner_->PrefetchFromMap(offset, n); }
  void PrepareMapWrites(uint64_t offset, uint64_t length) override {
    inner_->PrepareMapWrites(offset, length);
  }

 private:
  // The bytes of a failing n-byte write that get through: never all of them.
  size_t Torn(size_t n) const {
    return n == 0 ? 0 : n - 1 < owner_.torn_bytes() ? n - 1 : owner_.torn_bytes();
  }

  // What the write call after a refused map write does: it is part of the same transfer.
  enum class Follow { kNone, kPass, kFail };

  std::unique_ptr<FileIo> inner_;
  FaultFileSystem& owner_;
  Follow follow_ = Follow::kNone;
};

}  // namespace

FileSystem& PosixFileSystem() {
  static FileSystem* fs = new class PosixFileSystem;  // never destroyed, like the engine
  return *fs;
}

int MemoryFileSystem::Open(const std::string& path, std::unique_ptr<FileIo>* file) {
  auto it = files_.find(path);
  if (it == files_.end()) return ENOENT;
  *file = std::make_unique<MemoryFile>(it->second);
  return 0;
}

int MemoryFileSystem::Create(const std::string& path, std::unique_ptr<FileIo>* file) {
  auto& slot = files_[path];
  if (!slot) slot = std::make_shared<std::vector<uint8_t>>();
  slot->clear();
  *file = std::make_unique<MemoryFile>(slot);
  return 0;
}

int MemoryFileSystem::Delete(const std::string& path) {
  return files_.erase(path) ? 0 : ENOENT;
}

bool MemoryFileSystem::Exists(const std::string& path) {
  return files_.count(path) != 0;
}

int MemoryFileSystem::Stat(const std::string& path) {
  return Exists(path) ? 0 : ENOENT;
}

int MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return ENOENT;
  auto bytes = it->second;
  files_.erase(it);
  files_[to] = std::move(bytes);
  return 0;
}

std::vector<uint8_t>& MemoryFileSystem::Bytes(const std::string& path) {
  auto& slot = files_[path];
  if (!slot) slot = std::make_shared<std::vector<uint8_t>>();
  return *slot;
}

bool FaultFileSystem::NextFails() {
  if (fail_at_ <= 0) return false;
  ++calls_;
  return calls_ == fail_at_ || (sticky_ && calls_ > fail_at_);
}

int FaultFileSystem::Open(const std::string& path, std::unique_ptr<FileIo>* file) {
  std::unique_ptr<FileIo> inner;
  int err = inner_.Open(path, &inner);
  if (err == 0) *file = std::make_unique<FaultFile>(std::move(inner), *this);
  return err;
}

int FaultFileSystem::Create(const std::string& path, std::unique_ptr<FileIo>* file) {
  std::unique_ptr<FileIo> inner;
  int err = inner_.Create(path, &inner);
  if (err == 0) *file = std::make_unique<FaultFile>(std::move(inner), *this);
  return err;
}

}  // namespace stockhand
