#include "isam/change_overlay.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace stockhand {

ChangeOverlay::Held* ChangeOverlay::Block(uint64_t at, int* err) {
  auto it = Position(at);
  if (it != blocks_.end() && it->at == at) return it->held;
  if (blocks_.empty()) {
    if (!(size_trusted_ && size_asked_ && base_->KnownSize(&size_))) {
      if ((*err = base_->Size(&size_))) return nullptr;
      size_asked_ = true;
    }
    file_size_ = size_;
  }
  if (pool_.size() == blocks_.size()) {
    pool_.push_back(std::make_unique<Held>());
    pool_.back()->buffer.reset(new uint8_t[2 * kOverlayBlock]);
  }
  Held& h = *pool_[blocks_.size()];
  // Nothing of the file is read yet: each run takes the file's bytes it reaches (O3).
  h.file_length =
      at < file_size_ ? static_cast<size_t>(std::min(kOverlayBlock, file_size_ - at)) : 0;
  h.run_count = 0;
  h.whole = false;
  h.whole_from = 0;
  blocks_.insert(it, Slot{at, &h});
  return &h;
}

bool ChangeOverlay::ReadFile(uint64_t block, size_t file_length, size_t from, size_t to,
                             uint8_t* out, bool map_only, int* err, size_t* file_end) const {
  *file_end = file_length;
  size_t file_to = std::clamp(file_length, from, to);
  if (from < file_to && !base_->ReadFromMap(block + from, out, file_to - from)) {
    if (map_only) return false;
    size_t got = 0;
    if ((*err = base_->ReadAt(block + from, out, file_to - from, &got))) return false;
    if (got < file_to - from) *file_end = file_to = from + got;  // cut short meanwhile
  }
  std::memset(out + (file_to - from), 0, to - file_to);
  return true;
}

int ChangeOverlay::TakeFileBytes(Held& held, uint64_t block, size_t from, size_t to,
                                 size_t keep_from, size_t keep_to, bool image_only) {
  if (held.whole) {  // the image holds the file's bytes there already
    if (!image_only) std::memcpy(held.file() + from, held.image() + from, to - from);
    return 0;
  }
  int err = 0;
  size_t file_end = 0;
  if (image_only) {  // around the caller's write, straight into the image
    for (auto [a, b] : {std::pair{from, std::min(to, keep_from)},
                        std::pair{std::max(from, keep_to), to}}) {
      if (a >= b) continue;
      if (!ReadFile(block, held.file_length, a, b, held.image() + a, false, &err, &file_end))
        return err;
      held.file_length = file_end;
    }
    return 0;
  }
  if (!ReadFile(block, held.file_length, from, to, held.file() + from, false, &err, &file_end))
    return err;
  held.file_length = file_end;
  auto keep = [&](size_t a, size_t b) {
    if (a < b) std::memcpy(held.image() + a, held.file() + a, b - a);
  };
  keep(from, std::min(to, keep_from));
  keep(std::max(from, keep_to), to);
  return 0;
}

int ChangeOverlay::WholeFrom(Held& held, uint64_t block, size_t from) {
  if (from >= held.whole_from) return 0;
  int err = 0;
  size_t file_end = 0;
  if (!ReadFile(block, held.file_length, from, held.whole_from, held.image() + from, false, &err,
                &file_end))
    return err;
  held.file_length = file_end;
  held.whole_from = from;
  return 0;
}

int ChangeOverlay::TakeFileBytesUnder(Held& held, uint64_t block, Run& run) {
  int err = 0;
  size_t file_end = 0;
  if (!ReadFile(block, held.file_length, run.from, run.to, held.file() + run.from, false, &err,
                &file_end))
    return err;
  held.file_length = file_end;
  run.changed = false;
  return 0;
}

bool ChangeOverlay::StaysChanged(const Run* runs, int count, size_t from, size_t to,
                                 bool changed) {
  size_t lo = from, hi = to, vouched = changed ? to - from : 0;
  for (int r = 0; r < count; ++r) {
    lo = std::min(lo, runs[r].from);
    hi = std::max(hi, runs[r].to);
    // The runs lie apart; the write's bytes over a changed run are counted with the write.
    size_t over_from = std::max(from, runs[r].from), over_to = std::min(to, runs[r].to);
    size_t over = over_from < over_to ? over_to - over_from : 0;
    if (runs[r].changed) vouched += runs[r].to - runs[r].from - over;
  }
  return vouched > 0 && (hi - lo) - vouched < kPlainInChanged;
}

int ChangeOverlay::Widen(Held& held, uint64_t block, size_t from, size_t to, bool changed) {
  Run* runs = held.runs;
  int count = held.run_count;
  if (held.whole) {
    if (int err = WholeFrom(held, block, from)) return err;
  } else if (count == 0) {  // the block's first write: its run is the write
    if (int err = TakeFileBytes(held, block, from, to, from, to, changed)) return err;
    runs[0] = Run{from, to, changed};
    held.run_count = 1;
    return 0;
  }
  // The runs [first, last) that [from, to) reaches or comes within kRunGap of; a whole block
  // keeps one run (O3).
  int first = 0, last = count;
  if (!held.whole) {
    while (first < count && runs[first].to + kRunGap <= from) ++first;
    last = first;
    while (last < count && runs[last].from < to + kRunGap) ++last;
  }
  auto span_from = [&] { return first < last ? std::min(from, runs[first].from) : from; };
  auto span_to = [&] { return first < last ? std::max(to, runs[last - 1].to) : to; };
  // One run too many: the nearer neighbour joins too.
  while (count - (last - first) + 1 > max_runs_) {
    size_t before = first > 0 ? span_from() - runs[first - 1].to : SIZE_MAX;
    size_t after = last < count ? runs[last].from - span_to() : SIZE_MAX;
    if (before <= after)
      --first;
    else
      ++last;
  }
  const size_t lo = span_from(), hi = span_to();
  bool any_changed = changed;
  for (int r = first; r < last; ++r) any_changed = any_changed || runs[r].changed;
  const bool marked = any_changed && StaysChanged(runs + first, last - first, from, to, changed);
  // The caller's write covers [from, to) at once: the gaps the joined run closes take the
  // file's bytes, and the image keeps them only outside the write.
  size_t at = lo;
  for (int r = first; r < last; ++r) {
    if (at < runs[r].from) {
      if (int err = TakeFileBytes(held, block, at, runs[r].from, from, to, marked)) return err;
    }
    if (!marked && runs[r].changed) {
      if (int err = TakeFileBytesUnder(held, block, runs[r])) return err;
    }
    at = runs[r].to;
  }
  if (at < hi) {
    if (int err = TakeFileBytes(held, block, at, hi, from, to, marked)) return err;
  }
  int joined = last - first;
  if (joined != 1) {  // a handful of runs: moved one by one, not through a call
    if (joined == 0)
      std::copy_backward(runs + first, runs + count, runs + count + 1);
    else
      std::copy(runs + last, runs + count, runs + first + 1);
    held.run_count = count - joined + 1;
  }
  runs[first] = Run{lo, hi, marked};
  return 0;
}

bool ChangeOverlay::ReadHeld(const Held& held, uint64_t block, size_t from, size_t to,
                             uint8_t* out, bool map_only, int* err) const {
  if (held.whole && from >= held.whole_from) {
    std::memcpy(out, held.image() + from, to - from);
    return true;
  }
  size_t at = from, file_end = 0;
  for (int r = 0; r < held.run_count && held.runs[r].from < to; ++r) {
    size_t in_from = std::clamp(held.runs[r].from, at, to);
    size_t in_to = std::clamp(held.runs[r].to, in_from, to);
    if (in_from == in_to) continue;
    if (!ReadFile(block, held.file_length, at, in_from, out + (at - from), map_only, err,
                  &file_end))
      return false;
    std::memcpy(out + (in_from - from), held.image() + in_from, in_to - in_from);
    at = in_to;
  }
  return ReadFile(block, held.file_length, at, to, out + (at - from), map_only, err, &file_end);
}

int ChangeOverlay::Settle() {
  for (const Slot& slot : blocks_) {
    const uint64_t block = slot.at;
    Held& held = *slot.held;
    if (held.whole || block >= size_ || held.file_length >= std::min(kOverlayBlock, size_ - block))
      continue;  // the block does not grow the file
    int err = 0;
    // Before the first run the change wrote nothing: the image stays empty there (O3), but
    // for the zeros from the file's end on, which the commit takes.
    size_t at = held.run_count > 0 ? std::min(held.runs[0].from, held.file_length) : 0;
    size_t file_end = held.file_length, end = 0;
    held.whole_from = at;
    for (int r = 0; r <= held.run_count; ++r) {
      size_t gap_to = r < held.run_count ? held.runs[r].from : kOverlayBlock;
      if (!ReadFile(block, held.file_length, at, gap_to, held.image() + at, false, &err, &end))
        return err;
      file_end = std::min(file_end, end);
      if (r < held.run_count) at = held.runs[r].to;
    }
    held.file_length = file_end;
    // One run (O3): the file's bytes between the runs are the image's there now, and under
    // the changed runs the file's own unless the one run stays changed (O6).
    if (held.run_count > 1) {
      bool marked = StaysChanged(held.runs, held.run_count, held.runs[0].from,
                                 held.runs[0].from, false);
      for (int r = 0; r < held.run_count; ++r) {
        if (!marked && held.runs[r].changed &&
            (err = TakeFileBytesUnder(held, block, held.runs[r])))
          return err;
        if (r == 0) continue;
        size_t gap_from = held.runs[r - 1].to, gap_to = held.runs[r].from;
        std::memcpy(held.file() + gap_from, held.image() + gap_from, gap_to - gap_from);
      }
      held.runs[0] = Run{held.runs[0].from, held.runs[held.run_count - 1].to, marked};
      held.run_count = 1;
    }
    held.whole = true;
  }
  return 0;
}

void ChangeOverlay::Clear() {
  blocks_.clear();
  if (pool_.size() > kSpareBlocks) {  // a large change: its memory is given back
    pool_.resize(kSpareBlocks);
    blocks_.shrink_to_fit();
  }
}

namespace {

// Calls piece(at, block, in_block, done, length) for each run of [offset, offset + n) that lies
// in one block, in order; stops at the first that returns false and returns false then.
template <typename Piece>
bool ForEachPiece(uint64_t offset, size_t n, Piece piece) {
  for (size_t done = 0; done < n;) {
    uint64_t at = offset + done;
    uint64_t block = at / kOverlayBlock * kOverlayBlock;
    size_t in_block = static_cast<size_t>(at - block);
    size_t length = std::min(n - done, static_cast<size_t>(kOverlayBlock) - in_block);
    if (!piece(at, block, in_block, done, length)) return false;
    done += length;
  }
  return true;
}

}  // namespace

int ChangeOverlay::ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) {
  if (blocks_.empty()) {
    if (!base_->ReadFromMap(offset, buf, n)) return base_->ReadAt(offset, buf, n, got);
    *got = n;
    return 0;
  }
  *got = 0;
  if (offset >= size_) return 0;
  size_t want = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
  auto* out = static_cast<uint8_t*>(buf);
  int err = 0;
  ForEachPiece(offset, want, [&](uint64_t at, uint64_t block, size_t in_block, size_t done,
                                 size_t piece) {
    if (const Held* held = Find(block))
      return ReadHeld(*held, block, in_block, in_block + piece, out + done, false, &err);
    // Through the file's map where it holds the bytes (no file call), else read.
    if (base_->ReadFromMap(at, out + done, piece)) return true;
    size_t read = 0;
    if ((err = base_->ReadAt(at, out + done, piece, &read))) return false;
    if (read < piece) std::memset(out + done + read, 0, piece - read);  // past the file: zeros
    return true;
  });
  if (err) return err;
  *got = want;
  return 0;
}

bool ChangeOverlay::ReadFromMap(uint64_t offset, void* buf, size_t n) {
  if (blocks_.empty()) return base_->ReadFromMap(offset, buf, n);
  if (offset > size_ || n > size_ - offset) return false;
  auto* out = static_cast<uint8_t*>(buf);
  return ForEachPiece(offset, n, [&](uint64_t at, uint64_t block, size_t in_block, size_t done,
                                     size_t piece) {
    const Held* held = Find(block);
    if (!held) return base_->ReadFromMap(at, out + done, piece);
    int err = 0;
    return ReadHeld(*held, block, in_block, in_block + piece, out + done, true, &err);
  });
}

int ChangeOverlay::Write(uint64_t offset, const void* buf, size_t n, bool changed) {
  if (n == 0) return 0;
  const auto* in = static_cast<const uint8_t*>(buf);
  for (size_t done = 0; done < n;) {
    uint64_t at = offset + done;
    uint64_t block = at / kOverlayBlock * kOverlayBlock;
    size_t in_block = static_cast<size_t>(at - block);
    size_t piece = std::min(n - done, static_cast<size_t>(kOverlayBlock) - in_block);
    int err = 0;
    Held* held = Block(block, &err);
    if (!held) return err;
    if ((err = Widen(*held, block, in_block, in_block + piece, changed))) return err;
    std::memcpy(held->image() + in_block, in + done, piece);
    size_ = std::max(size_, at + piece);
    done += piece;
  }
  return 0;
}

int ChangeOverlay::WriteThrough(uint64_t offset, const void* buf, size_t n) {
  if (!base_->WriteToMap(offset, buf, n)) {
    size_t put = 0;
    int err = base_->WriteAt(offset, buf, n, &put);
    if (err) return err;
    if (put < n) return ENOSPC;
  }
  const auto* in = static_cast<const uint8_t*>(buf);
  for (const Slot& slot : blocks_) {
    const uint64_t block = slot.at;
    Held& held = *slot.held;
    uint64_t from = std::max(block, offset), to = std::min(block + kOverlayBlock, offset + n);
    if (from >= to) continue;
    // The image and the file now hold these bytes both (O3; bytes of the file's copy outside
    // the written run are not read).
    std::memcpy(held.image() + (from - block), in + (from - offset), to - from);
    std::memcpy(held.file() + (from - block), in + (from - offset), to - from);
    held.file_length = std::max(held.file_length, static_cast<size_t>(to - block));
  }
  if (!blocks_.empty()) {
    size_ = std::max(size_, offset + n);
    file_size_ = std::max(file_size_, offset + n);
  }
  return 0;
}

int ChangeOverlay::Truncate(uint64_t size) {
  return blocks_.empty() ? base_->Truncate(size) : EINVAL;
}

int ChangeOverlay::Size(uint64_t* size) {
  if (blocks_.empty()) return base_->Size(size);
  *size = size_;
  return 0;
}

}  // namespace stockhand
