// The engine's window on files: a small interface with a POSIX implementation, an in-memory one
// for tests, and a wrapper that fails the Nth read, write or sync so that tests can prove a
// failing file call never corrupts a keyed file. Syncs are explicit: the engine asks for them
// where the order in which bytes reach the disk matters (the journal before the pages, the pages
// before the update-in-progress byte is cleared).
//
// Every call returns 0 on success or an errno value (a positive number) on failure; short reads
// and short writes are success with a smaller count, for the caller to judge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace stockhand {

// One open file. Positions are absolute byte offsets; there is no shared file position.
class FileIo {
 public:
  virtual ~FileIo() = default;
  // Reads up to n bytes at offset into buf; *got receives the count (less than n at the end).
  virtual int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) = 0;
  // Writes n bytes at offset (the file grows as needed); *put receives the count written.
  virtual int WriteAt(uint64_t offset, const void* buf, size_t n, size_t* put) = 0;
  // Cuts or extends the file to size bytes.
  virtual int Truncate(uint64_t size) = 0;
  virtual int Size(uint64_t* size) = 0;
  // The size this handle last saw, without a file call: its own writes and truncations keep it,
  // Size and the map's reads learn it. Stale once another process changed the file's size since,
  // so only a caller that knows no one did may use it. False when the handle knows none.
  virtual bool KnownSize(uint64_t* /*size*/) { return false; }
  // Brings the bytes [offset, offset + length) of the file into the operating system's cache
  // ahead of the reads that will want them, so that these find them there instead of each waiting
  // for the disk on its own. A hint only: it changes no byte of the file and no outcome of any
  // call, a file that cannot take it ignores it, and it never fails. Files without such a cache
  // (in memory, wrappers that do not pass it on) do nothing.
  virtual void Prefetch(uint64_t /*offset*/, uint64_t /*length*/) {}
  // Returns once every byte written so far (and the file's size) is on the disk (fdatasync).
  virtual int Sync() = 0;
  // Puts on the file every byte this handle holds back from it (only a handle that holds
  // appended bytes does, see held_appends.h; Sync does this first); 0 or an errno.
  virtual int Flush() { return 0; }
  // The operating system's descriptor for byte-range locks, or -1 when there is none.
  virtual int NativeHandle() const { return -1; }
  // Reads n bytes at offset through a shared map of the whole file, without a file
  // call. True only when every one of the n bytes lies inside the file and was copied. The size
  // is the one this handle last saw: its own writes and truncations keep it, and a read reaching
  // past it asks the file again (one fstat), so bytes another station appended are read through
  // the map too. False when the file has no map (it cannot be mapped, or a wrapper has none), the
  // range reaches past the end of the file, or the file was cut short under the map by another
  // process (the access raised SIGBUS, which is caught): the caller then reads with ReadAt, which
  // reports the end of the file and errors as a file call does. After false the bytes of buf are
  // unspecified. A cut that leaves the range's last page partly in the file is not seen: the
  // bytes past the new end read as 0, as the head of a file cut short always did here.
  // The map sees the bytes of the operating system's cache of the file, which every write of
  // this or another process (pwrite) changes at once: it is as current as a read call would be.
  virtual bool ReadFromMap(uint64_t /*offset*/, void* /*buf*/, size_t /*n*/) { return false; }
  // Writes n bytes at offset through the same map, shared and writable, without a file call: the
  // bytes are in the operating system's cache of the file at once, seen by every read and map
  // of this or another process as a write call's would be, and written to the disk by the
  // kernel later, or by the next Sync (fdatasync writes the pages a map changed too), so the
  // order that syncs give the engine's writes is kept. True only when every byte lay inside the
  // file (as far as this handle knows its size, never asking the file) and was copied; a map
  // write never changes the file's size. False when the file has no writable map, the range
  // reaches past the end, or the copy raised SIGBUS (caught): the file was cut short under the
  // map, or a page of it could not be given disk space (a hole on a full disk). The caller then
  // writes with WriteAt, which reports the failure as a file call does. After false any of the
  // n bytes may have reached the file (a write torn part way); the WriteAt that follows puts
  // them all. As with the reads, a cut that leaves the range's last page partly in the file is
  // not seen: what fell past the new end is not in the file.
  virtual bool WriteToMap(uint64_t /*offset*/, const void* /*buf*/, size_t /*n*/) {
    return false;
  }
  // A hint that n bytes at offset are about to be read through the map: where the map already
  // shows them they start on their way into the processor's cache. No file call, never a fault
  // (a prefetch of an address that is not there is dropped); nothing at all without a map.
  virtual void PrefetchFromMap(uint64_t /*offset*/, size_t /*n*/) {}
  // A hint that [offset, offset + length), which this handle has just written with a call, is
  // about to be written through the map: its pages are made present and writable in the map at
  // once, in one call, where each would otherwise fault at its first write there. Changes no byte
  // of the file and no outcome of any call, never fails; nothing at all without a writable map.
  virtual void PrepareMapWrites(uint64_t /*offset*/, uint64_t /*length*/) {}
};

// The head of a file that holds a companion file's marker and every change area.
inline constexpr size_t kMappedBytes = 4096;

// The directory operations the engine needs. The engine holds one FileSystem (SetEngineFileSystem
// in engine.h); the default is the POSIX one.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for reading and writing.
  virtual int Open(const std::string& path, std::unique_ptr<FileIo>* file) = 0;
  // Creates a file (an existing one is truncated) and opens it for reading and writing.
  virtual int Create(const std::string& path, std::unique_ptr<FileIo>* file) = 0;
  virtual int Delete(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // Asks for the file's attributes (used by close to see that the drive is still there).
  virtual int Stat(const std::string& path) = 0;
  // Replaces `to` by `from` in one step (rename).
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Makes the directory entries of the directory holding `path` durable (new, removed and
  // renamed files): after a power cut a created file is there only once this returned.
  virtual int SyncDirectory(const std::string& path) = 0;
};

// The real files of the operating system (pread/pwrite on descriptors).
FileSystem& PosixFileSystem();

// Files held in memory, for tests. Files stay after their handles are closed; none grows past
// 64 MiB (EFBIG).
class MemoryFileSystem : public FileSystem {
 public:
  int Open(const std::string& path, std::unique_ptr<FileIo>* file) override;
  int Create(const std::string& path, std::unique_ptr<FileIo>* file) override;
  int Delete(const std::string& path) override;
  bool Exists(const std::string& path) override;
  int Stat(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDirectory(const std::string&) override { return 0; }
  // Direct access to a file's bytes (created empty when missing).
  std::vector<uint8_t>& Bytes(const std::string& path);

 private:
  std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> files_;
};

// Passes every call to the file it wraps. Wrappers in tests and benchmarks derive from it and
// override only the calls they watch or change, so that every other call (a map read, the known
// size, a hint) still reaches the real file as it would without them.
class ForwardingFile : public FileIo {
 public:
  explicit ForwardingFile(std::unique_ptr<FileIo> inner) : inner_(std::move(inner)) {}
  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    return inner_->ReadAt(offset, buf, n, got);
  }
  int WriteAt(uint64_t offset, const void* buf, size_t n, size_t* put) override {
    return inner_->WriteAt(offset, buf, n, put);
  }
  int Truncate(uint64_t size) override { return inner_->Truncate(size); }
  int Size(uint64_t* size) override { return inner_->Size(size); }
  bool KnownSize(uint64_t* size) override { return inner_->KnownSize(size); }
  void Prefetch(uint64_t offset, uint64_t length) override { inner_->Prefetch(offset, length); }
  int Sync() override { return inner_->Sync(); }
  int Flush() override { return inner_->Flush(); }
  int NativeHandle() const override { return inner_->NativeHandle(); }
  bool ReadFromMap(uint64_t offset, void* buf, size_t n) override {
    return inner_->ReadFromMap(offset, buf, n);
  }
  bool WriteToMap(uint64_t offset, const void* buf, size_t n) override {
    return inner_->WriteToMap(offset, buf, n);
  }
  void PrefetchFromMap(uint64_t offset, size_t n) override { inner_->PrefetchFromMap(offset, n); }
  void PrepareMapWrites(uint64_t offset, uint64_t length) override {
    inner_->PrepareMapWrites(offset, length);
  }

 private:
  std::unique_ptr<FileIo> inner_;
};

// A ForwardingFile that is asked once before each write transfer (BeforeWrite): a write call,
// or a write through the map together with the write call that follows it when the map refuses
// it (past the end of the file), which is part of the same transfer. A nonzero errno from
// BeforeWrite fails the transfer: the map write is refused and the write call after it returns
// that errno without writing.
class WriteWatchingFile : public ForwardingFile {
 public:
  using ForwardingFile::ForwardingFile;
  int WriteAt(uint64_t offset, const void* buf, size_t n, size_t* put) override {
    int err = follows_refused_map_write_ ? refused_with_ : BeforeWrite();
    follows_refused_map_write_ = false;
    return err ? err : ForwardingFile::WriteAt(offset, buf, n, put);
  }
  bool WriteToMap(uint64_t offset, const void* buf, size_t n) override {
    refused_with_ = BeforeWrite();
    follows_refused_map_write_ =
        refused_with_ != 0 || !ForwardingFile::WriteToMap(offset, buf, n);
    return !follows_refused_map_write_;
  }

 protected:
  virtual int BeforeWrite() = 0;

 private:
  bool follows_refused_map_write_ = false;
  int refused_with_ = 0;  // what BeforeWrite said to the refused map write
};

// The real files (PosixFileSystem), each file opened or created handed to Wrap, which may put a
// ForwardingFile around it; the directory calls go straight through.
class PassThroughFileSystem : public FileSystem {
 public:
  int Open(const std::string& path, std::unique_ptr<FileIo>* file) override {
    int err = PosixFileSystem().Open(path, file);
    if (err == 0) *file = Wrap(path, std::move(*file));
    return err;
  }
  int Create(const std::string& path, std::unique_ptr<FileIo>* file) override {
    int err = PosixFileSystem().Create(path, file);
    if (err == 0) *file = Wrap(path, std::move(*file));
    return err;
  }
  int Delete(const std::string& path) override { return PosixFileSystem().Delete(path); }
  bool Exists(const std::string& path) override { return PosixFileSystem().Exists(path); }
  int Stat(const std::string& path) override { return PosixFileSystem().Stat(path); }
  int Rename(const std::string& from, const std::string& to) override {
    return PosixFileSystem().Rename(from, to);
  }
  int SyncDirectory(const std::string& path) override {
    return PosixFileSystem().SyncDirectory(path);
  }

 protected:
  virtual std::unique_ptr<FileIo> Wrap(const std::string& path, std::unique_ptr<FileIo> file) = 0;
};

// Passes every call to `inner` and fails the Nth read, write, truncate or sync (counted from 1
// over all of them, reads and writes through the map among them) with EIO, and every later one
// too while `sticky` is set. Counting starts when Arm is called. With torn bytes set, a failing
// write first lets that many of its bytes through (a write torn in the middle, as a disk filling
// up would leave it). A map write and the write call that follows it when it is refused are one
// transfer: failing it lets the torn bytes through the map, refuses the map write as one that
// met SIGBUS would be, and fails the write call after it.
class FaultFileSystem : public FileSystem {
 public:
  explicit FaultFileSystem(FileSystem& inner) : inner_(inner) {}
  void Arm(long fail_at, bool sticky) {
    fail_at_ = fail_at;
    sticky_ = sticky;
    calls_ = 0;
  }
  void Disarm() { fail_at_ = 0; }
  void SetTornBytes(size_t n) { torn_bytes_ = n; }
  size_t torn_bytes() const { return torn_bytes_; }
  long calls() const { return calls_; }
  bool fired() const { return fail_at_ > 0 && calls_ >= fail_at_; }
  // Counts one transfer; true when it must fail.
  bool NextFails();

  int Open(const std::string& path, std::unique_ptr<FileIo>* file) override;
  int Create(const std::string& path, std::unique_ptr<FileIo>* file) override;
  int Delete(const std::string& path) override { return inner_.Delete(path); }
  bool Exists(const std::string& path) override { return inner_.Exists(path); }
  int Stat(const std::string& path) override { return inner_.Stat(path); }
  int Rename(const std::string& from, const std::string& to) override {
    return inner_.Rename(from, to);
  }
  int SyncDirectory(const std::string& path) override { return inner_.SyncDirectory(path); }

 private:
  FileSystem& inner_;
  long fail_at_ = 0;
  bool sticky_ = false;
  long calls_ = 0;
  size_t torn_bytes_ = 0;
};

}  // namespace stockhand
