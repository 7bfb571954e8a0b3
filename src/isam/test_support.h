// Shared fixture of the engine's tests: a clean engine over an in-memory file system (or a temp
// directory on disk), with small helpers to make keyed files and read their bytes.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "isam/engine.h"
#include "isam/file_io.h"
#include "isam/integrity.h"

namespace stockhand {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineForTest();
    SetEngineFileSystem(&fs_);
    EngineStartWithBudget(uint64_t{64} * kPageBufferBytes);
    ASSERT_TRUE(EngineOk());
  }
  void TearDown() override { ResetEngineForTest(); }

  // PARTS as the inventory makes it: 236-byte records, keys of 20 (unique) and 30 (duplicates).
  KeyedFile* MakeParts(const std::string& name = "PARTS") {
    KeyedFile* f = nullptr;
    CreateKeyedFile(f, name, 236, 2, MakeKeyTable({{20, false}, {30, true}}));
    EXPECT_TRUE(EngineOk()) << EngineError();
    return f;
  }
  KeyedFile* MakeOneIndex(bool duplicates, int key_length = 20, const std::string& name = "T") {
    KeyedFile* f = nullptr;
    CreateKeyedFile(f, name, 32, 1, MakeKeyTable({{key_length, duplicates}}));
    EXPECT_TRUE(EngineOk()) << EngineError();
    return f;
  }
  std::vector<uint8_t>& Bytes(const std::string& path) { return fs_.Bytes(path); }
  bool Sound(const std::string& name, bool check_refs = false) {
    IntegrityReport r = CheckKeyedFile(name, &fs_, check_refs);
    for (const auto& p : r.problems) ADD_FAILURE() << name << ": " << p;
    return r.sound();
  }

  MemoryFileSystem fs_;
};

// A fresh directory under the system's temp dir, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "isam-XXXXXX").string();
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};


// Passes every call to the real files and raises `signal` inside the Nth write, as a terminal
// going away in the middle of an engine operation would.
class SignalInWriteFs : public PassThroughFileSystem {
 public:
  SignalInWriteFs(long at, int signal) : at_(at), signal_(signal) {}
  long writes = 0;
  long at_;
  int signal_;
  int held_fd = -1;  // receives 'H' when a raised signal did not end the process at once

 protected:
  std::unique_ptr<FileIo> Wrap(const std::string&, std::unique_ptr<FileIo> file) override {
    return std::make_unique<File>(std::move(file), *this);
  }

 private:
  // Counts every write transfer (a map write and the write call after a refused one are one)
  // and raises the signal at the chosen one.
  class File : public WriteWatchingFile {
   public:
    File(std::unique_ptr<FileIo> inner, SignalInWriteFs& fs)
        : WriteWatchingFile(std::move(inner)), fs_(fs) {}

   protected:
    int BeforeWrite() override {
      if (++fs_.writes == fs_.at_) {
        raise(fs_.signal_);  // SIGTERM is held by the operation's guard: raise returns
        char held = 'H';
        (void)!write(fs_.held_fd, &held, 1);
      }
      return 0;
    }

   private:
    SignalInWriteFs& fs_;
  };
};

}  // namespace stockhand
