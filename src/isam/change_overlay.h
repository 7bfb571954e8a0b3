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

#include <algorithm>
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
  // The held blocks over the file's map: false when the range reaches past the logical size or
  // a byte outside the held blocks is not in the file's map (ReadAt then gives the zeros there).
  bool ReadFromMap(uint64_t offset, void* buf, size_t n) override;
  // Passed to the file only with nothing held (a change's reads are its own blocks, mostly).
  void PrefetchFromMap(uint64_t offset, size_t n) override {
    if (blocks_.empty()) base_->PrefetchFromMap(offset, n);
  }

  // The file under the overlay, for writes that must be on it at once (the update-in-progress
  // byte) and for writing the images in place.
  FileIo& base() { return *base_; }
  // Writes straight to the file and into any held block covering the bytes.
  int WriteThrough(uint64_t offset, const void* buf, size_t n);

  bool empty() const { return blocks_.empty(); }
  // The file's own size while blocks are held (at first touch, raised by write-throughs).
  uint64_t file_size() const { return file_size_; }
  // A held block as the commit sees it, pointing into the overlay (valid until the next write
  // or Clear): the image up to the logical size, and the file's own bytes there (O3), as many
  // as reading that length from the file gives.
  struct ImageView {
    uint64_t offset;
    const uint8_t* bytes;
    size_t length;
    const uint8_t* file;
    size_t file_length;  // at most `length`
  };
  // Calls visit(const ImageView&) for each held block under the logical size, in file order.
  template <typename Visit>
  void ForEachImage(Visit&& visit) const {
    for (const auto& [block, bytes] : blocks_) {
      if (block >= size_) continue;
      size_t n = static_cast<size_t>(std::min<uint64_t>(kOverlayBlock, size_ - block));
      auto file = file_bytes_.find(block);
      const uint8_t* file_data = file == file_bytes_.end() ? nullptr : file->second.data();
      size_t file_n = file == file_bytes_.end() ? 0 : std::min(n, file->second.size());
      visit(ImageView{block, bytes.data(), n, file_data, file_n});
    }
  }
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
