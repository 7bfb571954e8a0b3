#include "isam/change_overlay.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace stockhand {

ChangeOverlay::Held* ChangeOverlay::Block(uint64_t at, int* err) {
  auto it = blocks_.find(at);
  if (it != blocks_.end()) return &it->second;
  if (blocks_.empty()) {
    if (!(size_trusted_ && size_asked_ && base_->KnownSize(&size_))) {
      if ((*err = base_->Size(&size_))) return nullptr;
      size_asked_ = true;
    }
    file_size_ = size_;
  }
  Blocks::node_type node;
  if (!spare_.empty()) {
    node = std::move(spare_.back());
    spare_.pop_back();
    node.key() = at;
  } else {
    Blocks one;
    one.emplace(at, Held{std::unique_ptr<uint8_t[]>(new uint8_t[2 * kOverlayBlock])});
    node = one.extract(one.begin());
  }
  Held& h = node.mapped();
  // Only what the file holds is read: a block past its end needs no call, and one that the end
  // cuts is read to the end, not on into the short read that finds it.
  size_t held = at < file_size_ ? static_cast<size_t>(std::min(kOverlayBlock, file_size_ - at)) : 0;
  size_t got = 0;
  // Through the file's shared map when it has one, no file call (only the bytes the file held
  // at first touch are taken); else, or when the map cannot give them, read.
  if (held && base_->ReadFromMap(at, h.image(), held)) {
    got = held;
  } else if (held && (*err = base_->ReadAt(at, h.image(), held, &got))) {
    spare_.push_back(std::move(node));
    return nullptr;
  }
  // Bytes the file holds past the logical size cannot exist (the size was taken at first touch
  // and only grows), so the block is the file's bytes followed by zeros.
  std::memset(h.image() + got, 0, kOverlayBlock - got);
  h.file_length = got;
  h.written_from = h.written_to = 0;
  return &blocks_.insert(std::move(node)).position->second;
}

void ChangeOverlay::Widen(Held& held, size_t from, size_t to) {
  if (held.written_from == held.written_to) {
    std::memcpy(held.file() + from, held.image() + from, to - from);
    held.written_from = from;
    held.written_to = to;
    return;
  }
  if (from < held.written_from) {
    std::memcpy(held.file() + from, held.image() + from, held.written_from - from);
    held.written_from = from;
  }
  if (to > held.written_to) {
    std::memcpy(held.file() + held.written_to, held.image() + held.written_to,
                to - held.written_to);
    held.written_to = to;
  }
}

void ChangeOverlay::Clear() {
  while (!blocks_.empty() && spare_.size() < kSpareBlocks)
    spare_.push_back(blocks_.extract(blocks_.begin()));
  blocks_.clear();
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
  if (blocks_.empty()) return base_->ReadAt(offset, buf, n, got);
  *got = 0;
  if (offset >= size_) return 0;
  size_t want = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
  auto* out = static_cast<uint8_t*>(buf);
  int err = 0;
  ForEachPiece(offset, want, [&](uint64_t at, uint64_t block, size_t in_block, size_t done,
                                 size_t piece) {
    if (const Held* held = Find(block)) {
      std::memcpy(out + done, held->image() + in_block, piece);
      return true;
    }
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
    std::memcpy(out + done, held->image() + in_block, piece);
    return true;
  });
}

int ChangeOverlay::WriteAt(uint64_t offset, const void* buf, size_t n, size_t* put) {
  *put = 0;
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
    Widen(*held, in_block, in_block + piece);
    std::memcpy(held->image() + in_block, in + done, piece);
    size_ = std::max(size_, at + piece);
    done += piece;
  }
  *put = n;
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
  for (auto& [block, held] : blocks_) {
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
