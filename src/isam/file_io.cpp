#include "isam/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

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

class PosixFile : public FileIo {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { close(fd_); }
  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    return TransferAll(offset, n, got, [&](size_t done, off_t at) {
      return pread(fd_, static_cast<uint8_t*>(buf) + done, n - done, at);
    });
  }
  int WriteAt(uint64_t offset, const void* buf, size_t n, size_t* put) override {
    return TransferAll(offset, n, put, [&](size_t done, off_t at) {
      return pwrite(fd_, static_cast<const uint8_t*>(buf) + done, n - done, at);
    });
  }
  int Truncate(uint64_t size) override {
    return ftruncate(fd_, static_cast<off_t>(size)) == 0 ? 0 : errno;
  }
  int Size(uint64_t* size) override {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return errno;
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
  }
  int Sync() override {
    while (fdatasync(fd_) != 0)
      if (errno != EINTR) return errno;
    return 0;
  }
  int NativeHandle() const override { return fd_; }

 private:
  int fd_;
};

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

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
  int SyncDirectory(const std::string& path) override {
    int fd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = 0;
    while (fsync(fd) != 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    close(fd);
    return err;
  }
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
    if (owner_.NextFails()) {
      size_t torn = n == 0 ? 0 : n - 1 < owner_.torn_bytes() ? n - 1 : owner_.torn_bytes();
      *put = 0;
      if (torn) (void)inner_->WriteAt(offset, buf, torn, put);
      *put = 0;
      return EIO;
    }
    return inner_->WriteAt(offset, buf, n, put);
  }
  int Truncate(uint64_t size) override { return owner_.NextFails() ? EIO : inner_->Truncate(size); }
  int Size(uint64_t* size) override { return inner_->Size(size); }
  int Sync() override { return owner_.NextFails() ? EIO : inner_->Sync(); }
  int NativeHandle() const override { return inner_->NativeHandle(); }

 private:
  std::unique_ptr<FileIo> inner_;
  FaultFileSystem& owner_;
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
