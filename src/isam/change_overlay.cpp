#include "isam/change_overlay.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace stockhand {

std::vector<uint8_t>* ChangeOverlay::Block(uint64_t at, int* err) {
  auto it = blocks_.find(at);
  if (it != blocks_.end()) return &it->second;
  if (blocks_.empty()) {
    if ((*err = base_->Size(&size_))) return nullptr;
    file_size_ = size_;
  }
  // Only what the file holds is read: a block past its end needs no call, and one that the end
  // cuts is read to the end, not on into the short read that finds it.
  size_t held = at < file_size_ ? static_cast<size_t>(std::min(kOverlayBlock, file_size_ - at)) : 0;
  std::vector<uint8_t> bytes(held);
  size_t got = 0;
  // Through the file's shared map when it has one, no file call (only the bytes the file held
  // at first touch are taken); else, or when the map cannot give them, read.
  if (held && base_->ReadFromMap(at, bytes.data(), held))
    got = held;
  else if (held && (*err = base_->ReadAt(at, bytes.data(), held, &got)))
    return nullptr;
  bytes.resize(got);
  std::vector<uint8_t> block(bytes);
  block.resize(kOverlayBlock, 0);
  // Bytes the file holds past the logical size cannot exist (the size was taken at first touch
  // and only grows), so the block is the file's bytes followed by zeros.
  file_bytes_.emplace(at, std::move(bytes));
  return &blocks_.emplace(at, std::move(block)).first->second;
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
    auto it = blocks_.find(block);
    if (it != blocks_.end()) {
      std::memcpy(out + done, it->second.data() + in_block, piece);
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
    auto it = blocks_.find(block);
    if (it == blocks_.end()) return base_->ReadFromMap(at, out + done, piece);
    std::memcpy(out + done, it->second.data() + in_block, piece);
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
    std::vector<uint8_t>* bytes = Block(block, &err);
    if (!bytes) return err;
    std::memcpy(bytes->data() + in_block, in + done, piece);
    size_ = std::max(size_, at + piece);
    done += piece;
  }
  *put = n;
  return 0;
}

int ChangeOverlay::WriteThrough(uint64_t offset, const void* buf, size_t n) {
  size_t put = 0;
  int err = base_->WriteAt(offset, buf, n, &put);
  if (err) return err;
  if (put < n) return ENOSPC;
  const auto* in = static_cast<const uint8_t*>(buf);
  for (auto& [block, bytes] : blocks_) {
    uint64_t from = std::max(block, offset), to = std::min(block + kOverlayBlock, offset + n);
    if (from >= to) continue;
    std::memcpy(bytes.data() + (from - block), in + (from - offset), to - from);
    std::vector<uint8_t>& file = file_bytes_[block];  // the file now holds these bytes too
    if (file.size() < to - block) file.resize(static_cast<size_t>(to - block), 0);
    std::memcpy(file.data() + (from - block), in + (from - offset), to - from);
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
