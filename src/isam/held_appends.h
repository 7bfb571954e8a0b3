// Internal: the bytes a commit appends to N.DAT or N.IX, held in memory while nothing needs them
// on the file yet.
//
// Every record a store adds lengthens N.DAT, and only a write call can lengthen a file: the map
// reaches no byte past the file's end (a write there raises SIGBUS). With the engine's syncs on,
// each commit writes its appended bytes at once, as before. With the syncs off and this station
// alone on the files (no other process reads them), a commit's appended bytes are held here
// instead, and go onto the file in one write at the next sync of the file (the journal's
// checkpoint syncs N.DAT and N.IX before it empties the log), at the close, or once a megabyte is
// held: one call for a hundred records or so, where each record took one.
//
// Nothing is lost by holding them: a commit's journal record is written before its bytes in
// place, and the log is emptied only after a sync, which first puts the held bytes on the file.
// A program killed with bytes held leaves files that lack them and a log that holds them, and the
// next open applies the log, as after a kill between a record and its writes in place.
//
// Invariants:
//   H1 with bytes held, the file's own size is held_from() and the handle's logical size is
//      held_from() + held bytes: reads and sizes see the held bytes as the file's, writes at or
//      past held_from() land in them (a gap before a write reads as zeros, the fill of a file
//      extended), writes below go to the file;
//   H2 bytes are held only while holding is on: a write made with holding off first puts the held
//      bytes on the file, so that turning holding off (syncs on, another station) needs no call;
//   H3 a flush that fails keeps every held byte, so that the next flush (or the log's replay)
//      writes them all; the bytes it did write are the same as the held ones.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "isam/file_io.h"

namespace stockhand {

class HeldAppendsFile : public FileIo {
 public:
  // Held bytes past this go onto the file at the write that reaches it.
  static constexpr size_t kFlushAt = size_t{1} << 20;

  explicit HeldAppendsFile(std::unique_ptr<FileIo> file) : file_(std::move(file)) {}
  // Puts the held bytes on the file if it can; a failure here leaves them to the log.
  ~HeldAppendsFile() override { (void)Flush(); }

  // H2: whether appends may be held from now on (off by default).
  void SetHolding(bool on) { holding_ = on; }
  bool holding() const { return holding_; }
  size_t held_bytes() const { return held_.size(); }
  uint64_t held_from() const { return held_from_; }

  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override;
  int WriteAt(uint64_t offset, const void* buf, size_t n, size_t* put) override;
  // The held bytes go on first, then the file is cut or extended.
  int Truncate(uint64_t size) override;
  int Size(uint64_t* size) override;
  bool KnownSize(uint64_t* size) override;
  void Prefetch(uint64_t offset, uint64_t length) override { file_->Prefetch(offset, length); }
  // The held bytes go on first (H3), then the file is synced.
  int Sync() override;
  int Flush() override;
  int NativeHandle() const override { return file_->NativeHandle(); }
  // Held bytes are memory: a map read or write of them needs no call (H1).
  bool ReadFromMap(uint64_t offset, void* buf, size_t n) override;
  bool WriteToMap(uint64_t offset, const void* buf, size_t n) override;
  void PrefetchFromMap(uint64_t offset, size_t n) override;

 private:
  uint64_t held_end() const { return held_from_ + held_.size(); }
  // The file's own size as this handle knows it (one call when it knows none); 0 or an errno.
  int FileEnd(uint64_t* end);
  // Copies [offset, offset + n), all at or past held_from_, into the held bytes (H1).
  void Hold(uint64_t offset, const uint8_t* in, size_t n);

  std::unique_ptr<FileIo> file_;
  std::vector<uint8_t> held_;  // the bytes [held_from_, held_end()) of the logical file
  uint64_t held_from_ = 0;     // the file's own size while bytes are held
  bool holding_ = false;
};

}  // namespace stockhand
