// The real files for the engine in the benchmarks: every call is forwarded, syncs (of a file and
// of the directory) are counted and, while `syncs_off`, answered at once, as the peers run with
// theirs turned off.
#pragma once

#include <memory>
#include <string>

#include "isam/file_io.h"

namespace stockhand {

class SwitchedSyncFileSystem : public FileSystem {
 public:
  bool syncs_off = true;
  long syncs = 0;  // asked for, whether done or not

  int Open(const std::string& path, std::unique_ptr<FileIo>* file) override {
    return Wrap(PosixFileSystem().Open(path, file), file);
  }
  int Create(const std::string& path, std::unique_ptr<FileIo>* file) override {
    return Wrap(PosixFileSystem().Create(path, file), file);
  }
  int Delete(const std::string& path) override { return PosixFileSystem().Delete(path); }
  bool Exists(const std::string& path) override { return PosixFileSystem().Exists(path); }
  int Stat(const std::string& path) override { return PosixFileSystem().Stat(path); }
  int Rename(const std::string& from, const std::string& to) override {
    return PosixFileSystem().Rename(from, to);
  }
  int SyncDirectory(const std::string& path) override {
    ++syncs;
    return syncs_off ? 0 : PosixFileSystem().SyncDirectory(path);
  }

 private:
  class File : public FileIo {
   public:
    File(std::unique_ptr<FileIo> inner, SwitchedSyncFileSystem& fs)
        : inner_(std::move(inner)), fs_(fs) {}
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
    int Sync() override {
      ++fs_.syncs;
      return fs_.syncs_off ? 0 : inner_->Sync();
    }
    int NativeHandle() const override { return inner_->NativeHandle(); }
    bool ReadFromMap(uint64_t offset, void* buf, size_t n) override {
      return inner_->ReadFromMap(offset, buf, n);
    }
    void PrefetchFromMap(uint64_t offset, size_t n) override { inner_->PrefetchFromMap(offset, n); }

   private:
    std::unique_ptr<FileIo> inner_;
    SwitchedSyncFileSystem& fs_;
  };
  int Wrap(int err, std::unique_ptr<FileIo>* file) {
    if (err == 0) *file = std::make_unique<File>(std::move(*file), *this);
    return err;
  }
};

}  // namespace stockhand
