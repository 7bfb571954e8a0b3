// Small helpers shared by the inventory tests: hand-written record bytes and whole-file access.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "isam/file_io.h"

namespace stockhand::testing {

// Writes a length-prefixed string at `at` (the rest of the field is left as it is).
inline void PutText(std::vector<uint8_t>& b, int at, std::string_view s) {
  b[static_cast<size_t>(at)] = static_cast<uint8_t>(s.size());
  std::memcpy(&b[static_cast<size_t>(at) + 1], s.data(), s.size());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The real files, with the files that `Watched` picks wrapped: each write and each truncation of
// them first asks `BeforeWrite` / `BeforeTruncate`, which go on (0), fail it with an errno value,
// or never return.
class WatchedFileSystem : public PassThroughFileSystem {
 public:
  virtual bool Watched(const std::string& path) = 0;
  virtual int BeforeWrite() { return 0; }
  virtual int BeforeTruncate() { return 0; }

 protected:
  std::unique_ptr<FileIo> Wrap(const std::string& path, std::unique_ptr<FileIo> file) override {
    if (!Watched(path)) return file;
    return std::make_unique<Io>(std::move(file), *this);
  }

 private:
  class Io : public WriteWatchingFile {
   public:
    Io(std::unique_ptr<FileIo> inner, WatchedFileSystem& fs)
        : WriteWatchingFile(std::move(inner)), fs_(fs) {}
    int Truncate(uint64_t size) override {
      int err = fs_.BeforeTruncate();
      return err ? err : ForwardingFile::Truncate(size);
    }

   protected:
    int BeforeWrite() override { return fs_.BeforeWrite(); }

   private:
    WatchedFileSystem& fs_;
  };
};

}  // namespace stockhand::testing
