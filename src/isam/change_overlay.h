// Internal: the bytes of the change in progress, held in memory in front of a data or index file.
//
// While a change is open every write to N.DAT and N.IX lands here, in whole blocks of 4 KiB
// copied from the file on first touch; reads see these blocks over the file. Nothing reaches the
// file itself until the change commits (journal.h): then the blocks are the images the journal
// carries and are written in place. A change that is given up is simply forgotten.
//
// Invariants:
//   O1 a held block holds the file's bytes at the moment of first touch with every later write
//      of the change applied; its part past the logical size reads as zeros;
//   O2 the logical size is the file's size when the first block was taken, raised by every
//      write's end; with no block held, reads, writes of nothing and sizes go to the file;
//   O3 beside each held block the overlay keeps the file's own bytes there (as read at first
//      touch, with every write-through applied), so that the commit finds the changed blocks
//      without reading the file again; only the bytes the file holds are read at first touch.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "isam/file_io.h"

namespace stockhand {

inline constexpr uint64_t kOverlayBlock = 4096;

class ChangeOverlay : public FileIo {
 public:
  explicit ChangeOverlay(std::unique_ptr<FileIo> base) : base_(std::move(base)) {}

  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override;
  int WriteAt(uint64_t offset, const void* buf, size_t n, size_t* put) override;
  // Only with nothing held: a change never cuts its files.
  int Truncate(uint64_t size) override;
  int Size(uint64_t* size) override;
  // Syncs the file itself (the held blocks are not on it yet).
  int Sync() override { return base_->Sync(); }
  int NativeHandle() const override { return base_->NativeHandle(); }

  // The file under the overlay, for writes that must be on it at once (the update-in-progress
  // byte) and for writing the images in place.
  FileIo& base() { return *base_; }
  // Writes straight to the file and into any held block covering the bytes.
  int WriteThrough(uint64_t offset, const void* buf, size_t n);

  bool empty() const { return blocks_.empty(); }
  // The held blocks, in file order: (block offset, bytes up to the logical size).
  struct Image {
    uint64_t offset;
    std::vector<uint8_t> bytes;
  };
  std::vector<Image> Images() const;
  // The file's bytes under the held block at `block` (O3), up to n of them: what reading n bytes
  // there from the file gives.
  std::vector<uint8_t> FileBytes(uint64_t block, size_t n) const;
  // Forgets every held block (after they were written in place, or to give the change up).
  void Clear() {
    blocks_.clear();
    file_bytes_.clear();
  }

 private:
  // The held block at block offset `at`, taken from the file on first touch; nullptr and *err
  // set when the file cannot be read.
  std::vector<uint8_t>* Block(uint64_t at, int* err);

  std::unique_ptr<FileIo> base_;
  std::map<uint64_t, std::vector<uint8_t>> blocks_;
  std::map<uint64_t, std::vector<uint8_t>> file_bytes_;  // O3: the file's bytes of each block
  uint64_t size_ = 0;                                    // logical size while blocks are held
  uint64_t file_size_ = 0;  // the file's own size while blocks are held
};

}  // namespace stockhand
