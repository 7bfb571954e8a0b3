// Internal: the bytes of the change in progress, held in memory in front of a data or index file.
//
// While a change is open every write to N.DAT and N.IX lands here, in blocks of 4 KiB; reads see
// these blocks over the file. A block holds only the bytes its writes reached (with the file's
// own bytes there beside them), not the whole 4 KiB: the rest of it is the file's, read from the
// file when asked, so that a change of a record or a page copies that much of the file and not
// the blocks around it. Nothing reaches the file itself until the change commits (journal.h):
// then the blocks are the images the journal carries and are written in place. A change that is
// given up is simply forgotten.
//
// Invariants:
//   O1 a held block reads as the file's bytes (unchanged while the change holds the write lock,
//      but by write-throughs) with every write of the change applied; its part past the logical
//      size reads as zeros;
//   O2 the logical size is the file's size when the first block was taken, raised by every
//      write's end; with no block held, reads, writes of nothing and sizes go to the file;
//   O3 each held block keeps the runs of bytes the change's own writes reached in it: at most
//      the overlay's max_runs, in order, each at least kRunGap bytes from the next (a write
//      nearer to a run than that, or one that would make a run too many, joins the runs around
//      it into one), with the image of each run and, unless the run is marked changed, the
//      file's own bytes of it (as they were before the first write into them, with every
//      write-through applied), taken from the file when a run first reaches them, zeros past
//      the file's length; between and outside the runs the image holds nothing, unless the
//      block was made whole (Settle), when it has at most one run and the image holds the
//      block from whole_from on (the run's start when it was settled, or the file's end if that
//      comes first), its bytes outside the run the file's own and zeros past its length, and
//      nothing before whole_from, where the change wrote nothing; so the commit finds the
//      changed bytes without reading the file again, and a page whose head and tail alone were
//      written costs no copy of the bytes between them, nor a record appended inside a block a
//      copy of the bytes before it;
//   O6 a run is marked changed when some of its bytes were last written by a WriteChanged
//      (whose writer said that nearly all of them differ from the file's, or that they are
//      fewer than kPlainInChanged: the moved entries of a page's tail, a new record in its
//      slot, a free chain's link over the first bytes of what was freed, a file's or an
//      index's header) and fewer than kPlainInChanged were not (the head of the next page, the
//      gaps between them): it takes no copy of the file's bytes, and the commit takes it whole
//      without comparing, so that any stretch of unchanged bytes it carries that the writer
//      did not vouch for is shorter than the commit cuts out of a run it compares. A join that
//      leaves more of it not vouched for (a page written whole beside a tail, a run too many,
//      Settle) takes the file's bytes under it, and the run is compared again;
//   O5 the file's size at first touch is asked of the file (one call), unless the engine said
//      that no other process changed the file since this handle last saw its size (it holds
//      the write lock and took in no other station's change since): then the handle's own
//      knowledge of it is used.
//   O4 the buffers of blocks given back by Clear are kept for the next change's blocks, so that
//      a change in the steady state allocates no block buffer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "isam/file_io.h"

namespace stockhand {

inline constexpr uint64_t kOverlayBlock = 4096;

class ChangeOverlay : public FileIo {
 public:
  // At most `max_runs` runs in a block (O3), 1 to kMaxRuns. The data file keeps one, so that
  // the journal's record carries block 0 of N.DAT (the data header) as one piece, which every
  // reader of the journal writes last; the index file takes more, so that a page whose head
  // and tail alone changed is not copied and compared between them.
  static constexpr int kMaxRuns = 6;
  explicit ChangeOverlay(std::unique_ptr<FileIo> base, int max_runs = 1)
      : base_(std::move(base)), max_runs_(std::clamp(max_runs, 1, kMaxRuns)) {}

  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override;
  int WriteAt(uint64_t offset, const void* buf, size_t n, size_t* put) override {
    *put = 0;
    int err = Write(offset, buf, n, false);
    if (err == 0) *put = n;
    return err;
  }
  // WriteAt of bytes nearly all of which differ from the file's, or fewer than kPlainInChanged
  // (O6): they are kept without a copy of the file's bytes under them, and the commit takes them
  // whole; 0 or an errno.
  int WriteChanged(uint64_t offset, const void* buf, size_t n) {
    return Write(offset, buf, n, true);
  }
  // Only with nothing held: a change never cuts its files.
  int Truncate(uint64_t size) override;
  int Size(uint64_t* size) override;
  // Syncs the file itself (the held blocks are not on it yet).
  int Sync() override { return base_->Sync(); }
  int Flush() override { return base_->Flush(); }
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
  // O5: whether the size this handle knows may stand for the file's (set while the write lock
  // is held); ForgetFileSize says that another station may have changed the file since, so
  // that the next first touch asks the file again whatever TrustKnownSize said.
  void TrustKnownSize(bool trusted) { size_trusted_ = trusted; }
  void ForgetFileSize() { size_asked_ = false; }
  // The file's own size while blocks are held (at first touch, raised by write-throughs).
  uint64_t file_size() const { return file_size_; }
  // Makes the image whole from its run on, in one run (O3), in every held block where the file
  // grows, whose bytes the commit takes to the block's end; 0 or the errno of a read of the file
  // that failed.
  int Settle();
  // A run of a held block as the commit sees it, pointing into the overlay (valid until the next
  // write or Clear): the block's image up to the logical size, the file's own length there (as
  // many bytes as reading that length from the file gives), and the file's own bytes of the
  // written run (O3): `file` is indexed from the block's start and valid only in [written_from,
  // written_to), which lies within the file's length, and not at all in a run marked `changed`
  // (O6), which the commit takes whole. `bytes` holds the image only over
  // [image_from, image_to): the written run, or once settled the block from its run on; there
  // every image byte below the file's length outside the written run is the file's own. Every byte
  // of the block below the file's length outside the runs of its views is the file's own.
  struct ImageView {
    uint64_t offset;
    const uint8_t* bytes;
    size_t length;
    const uint8_t* file;
    size_t file_length;  // at most `length`
    size_t written_from, written_to;
    size_t image_from, image_to;
    bool changed;
  };
  // Calls visit(const ImageView&) for each run of each held block under the logical size (one
  // view with an empty run for a block without one), in file order.
  template <typename Visit>
  void ForEachImage(Visit&& visit) const {
    for (const Slot& slot : blocks_) {
      const uint64_t block = slot.at;
      const Held& held = *slot.held;
      if (block >= size_) continue;
      size_t n = static_cast<size_t>(std::min<uint64_t>(kOverlayBlock, size_ - block));
      size_t file_n = std::min(n, held.file_length);
      int runs = std::max(held.run_count, 1);
      for (int r = 0; r < runs; ++r) {
        Run run = r < held.run_count ? held.runs[r] : Run{0, 0, false};
        size_t from = std::min(run.from, file_n), to = std::min(run.to, file_n);
        size_t image_from = std::min(held.whole ? held.whole_from : run.from, n);
        size_t image_to = held.whole ? n : std::min(run.to, n);
        visit(ImageView{block, held.image(), n, held.file(), file_n, from, std::max(from, to),
                        image_from, std::max(image_from, image_to), run.changed});
      }
    }
  }
  // Forgets every held block (after they were written in place, or to give the change up).
  void Clear();

 private:
  // A run of written bytes in a block, [from, to).
  struct Run {
    size_t from, to;
    bool changed;  // O6
  };
  // O3: a write this near to a run joins it (the bytes between copied from the file), so that
  // the commit does not cut the record into entries whose heads outweigh the bytes left out.
  static constexpr size_t kRunGap = 64;
  // O6: as many bytes in a row as the commit cuts out of a run it compares (journal.cpp).
  static constexpr size_t kPlainInChanged = 128;
  // A held block: one buffer of the image followed by the file's own bytes (O3).
  struct Held {
    std::unique_ptr<uint8_t[]> buffer;
    size_t file_length = 0;   // the file's bytes in the block (at first touch, raised by
                              // write-throughs)
    Run runs[kMaxRuns] = {};  // the runs the change's writes reached (O3), in order
    int run_count = 0;
    bool whole = false;     // the image holds the block from whole_from on (Settle)
    size_t whole_from = 0;  // O3
    uint8_t* image() const { return buffer.get(); }
    uint8_t* file() const { return buffer.get() + kOverlayBlock; }
  };
  // The held block at block offset `at`, made on first touch (nothing of the file read yet);
  // nullptr and *err set when the file's size cannot be had.
  Held* Block(uint64_t at, int* err);
  const Held* Find(uint64_t at) const {
    auto it = Position(at);
    return it != blocks_.end() && it->at == at ? it->held : nullptr;
  }
  // O6: whether the run that joins `runs` (count of them, in order, apart) and the write
  // [from, to), `changed` as for WriteChanged, is marked changed.
  static bool StaysChanged(const Run* runs, int count, size_t from, size_t to, bool changed);
  // The change's write of [offset, offset + n), `changed` as for WriteChanged; 0 or an errno.
  int Write(uint64_t offset, const void* buf, size_t n, bool changed);
  // Takes [from, to) into the block's runs, joining the runs it reaches or comes near to, and
  // first takes the file's bytes of every gap the joined run closes (O3) into the image, except
  // over [from, to), which the caller writes next, and into the file's copy unless the joined
  // run is marked changed (O6); 0 or the errno of a read of the file that failed.
  int Widen(Held& held, uint64_t block, size_t from, size_t to, bool changed);
  // Fills [from, to) of the block's file copy (unless image_only), and of its image outside
  // [keep_from, keep_to), with the file's bytes of the gap between runs; 0 or an errno.
  int TakeFileBytes(Held& held, uint64_t block, size_t from, size_t to, size_t keep_from,
                    size_t keep_to, bool image_only = false);
  // Takes the file's bytes [from, whole_from) into the image of a whole block, for a write that
  // starts before it, so that the image holds the block from `from` on (O3); 0 or an errno.
  int WholeFrom(Held& held, uint64_t block, size_t from);
  // Fills the file copy under the changed run `run` with the file's bytes, read from the file
  // (the image holds the change's own there), so that it is compared again (O6); 0 or an errno.
  int TakeFileBytesUnder(Held& held, uint64_t block, Run& run);
  // Reads the file's bytes [from, to) of the block at `block`, whose first `file_length` bytes
  // the file holds, into out: through the file's map, else (unless map_only) with a read, and
  // zeros past the file's length (or past a read that came short, *file_end then telling where
  // the file ended; else it is file_length). False when map_only and the map could not give
  // them, or with *err set when a read failed.
  bool ReadFile(uint64_t block, size_t file_length, size_t from, size_t to, uint8_t* out,
                bool map_only, int* err, size_t* file_end) const;
  // Reads [from, to) of the held block at `block` into out (O1): the written run from the image,
  // the rest from the file; false when map_only and the file's map could not give them, else
  // *err set when a read failed.
  bool ReadHeld(const Held& held, uint64_t block, size_t from, size_t to, uint8_t* out,
                bool map_only, int* err) const;

  std::unique_ptr<FileIo> base_;
  int max_runs_;  // O3
  // A held block and its offset.
  struct Slot {
    uint64_t at;
    Held* held;
  };
  // The first slot at or after block offset `at`.
  std::vector<Slot>::const_iterator Position(uint64_t at) const {
    return std::lower_bound(blocks_.begin(), blocks_.end(), at,
                            [](const Slot& slot, uint64_t a) { return slot.at < a; });
  }
  // The blocks a Clear keeps for the next change (O4): a few, so that a large change does not
  // keep its memory.
  static constexpr size_t kSpareBlocks = 16;

  std::vector<Slot> blocks_;  // the held blocks, in file order
  // Every block made and kept (O4): the first blocks_.size() are held, the rest spare.
  std::vector<std::unique_ptr<Held>> pool_;
  uint64_t size_ = 0;                     // logical size while blocks are held
  uint64_t file_size_ = 0;  // the file's own size while blocks are held
  bool size_trusted_ = false;  // O5
  bool size_asked_ = false;    // the file was asked for its size since the last ForgetFileSize
};

}  // namespace stockhand
