// The real files for the engine in the benchmarks: every call is forwarded, syncs (of a file and
// of the directory) are counted and, while `syncs_off`, answered at once, as the peers run with
// theirs turned off.
#pragma once

#include <memory>
#include <string>

#include "isam/file_io.h"

namespace stockhand {

class SwitchedSyncFileSystem : public PassThroughFileSystem {
 public:
  bool syncs_off = true;
  long syncs = 0;  // asked for, whether done or not

  int SyncDirectory(const std::string& path) override {
    ++syncs;
    return syncs_off ? 0 : PassThroughFileSystem::SyncDirectory(path);
  }

 protected:
  std::unique_ptr<FileIo> Wrap(const std::string&, std::unique_ptr<FileIo> file) override {
    return std::make_unique<File>(std::move(file), *this);
  }

 private:
  class File : public ForwardingFile {
   public:
    File(std::unique_ptr<FileIo> inner, SwitchedSyncFileSystem& fs)
        : ForwardingFile(std::move(inner)), fs_(fs) {}
    int Sync() override {
      ++fs_.syncs;
      return fs_.syncs_off ? 0 : ForwardingFile::Sync();
    }

   private:
    SwitchedSyncFileSystem& fs_;
  };
};

}  // namespace stockhand
