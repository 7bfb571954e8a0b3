// The real files for the engine in the durable benchmark: every call is forwarded, and every
// sync (of a file and of a directory) is counted, so that a run can tell how many syncs a change
// made.
#pragma once

#include <memory>
#include <string>

#include "isam/file_io.h"

namespace stockhand {

class SyncCountingFileSystem : public PassThroughFileSystem {
 public:
  long syncs = 0;

  int SyncDirectory(const std::string& path) override {
    ++syncs;
    return PassThroughFileSystem::SyncDirectory(path);
  }

 protected:
  std::unique_ptr<FileIo> Wrap(const std::string&, std::unique_ptr<FileIo> file) override {
    return std::make_unique<File>(std::move(file), *this);
  }

 private:
  class File : public ForwardingFile {
   public:
    File(std::unique_ptr<FileIo> inner, SyncCountingFileSystem& fs)
        : ForwardingFile(std::move(inner)), fs_(fs) {}
    int Sync() override {
      ++fs_.syncs;
      return ForwardingFile::Sync();
    }

   private:
    SyncCountingFileSystem& fs_;
  };
};

}  // namespace stockhand
