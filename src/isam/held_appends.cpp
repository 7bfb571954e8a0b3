#include "isam/held_appends.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace stockhand {

int HeldAppendsFile::FileEnd(uint64_t* end) {
  if (!held_.empty()) {
    *end = held_from_;
    return 0;
  }
  return file_->KnownSize(end) ? 0 : file_->Size(end);
}

void HeldAppendsFile::Hold(uint64_t offset, const uint8_t* in, size_t n) {
  if (held_.empty()) held_.reserve(size_t{64} << 10);
  size_t at = static_cast<size_t>(offset - held_from_);
  if (held_.size() < at + n) held_.resize(at + n, 0);  // a gap reads as zeros (H1)
  std::memcpy(held_.data() + at, in, n);
}

int HeldAppendsFile::Flush() {
  if (held_.empty()) return 0;
  size_t put = 0;
  int err = file_->WriteAt(held_from_, held_.data(), held_.size(), &put);
  if (err == 0 && put < held_.size()) err = ENOSPC;
  if (err) return err;  // H3: all of them stay held
  // The engine changes what it appended through the map (a free chain's links, a page's
  // entries): the pages taken now spare it a fault at each one's first change.
  file_->PrepareMapWrites(held_from_, held_.size());
  held_.clear();
  if (held_.capacity() > kFlushAt) held_.shrink_to_fit();
  return 0;
}

int HeldAppendsFile::WriteAt(uint64_t offset, const void* buf, size_t n, size_t* put) {
  *put = 0;
  if (!holding_) {
    if (int err = Flush()) return err;  // H2
    return file_->WriteAt(offset, buf, n, put);
  }
  uint64_t file_end = 0;
  if (int err = FileEnd(&file_end)) return err;
  if (n == 0 || offset + n <= file_end) return file_->WriteAt(offset, buf, n, put);
  const auto* in = static_cast<const uint8_t*>(buf);
  // The part inside the file goes on now (through the map where it can: a commit's piece of a
  // growing block starts inside the file); the rest is held past the file's end.
  size_t inside = offset < file_end ? static_cast<size_t>(file_end - offset) : 0;
  if (inside > 0 && !file_->WriteToMap(offset, in, inside)) {
    size_t done = 0;
    int err = file_->WriteAt(offset, in, inside, &done);
    if (err || done < inside) {
      *put = done;
      return err;
    }
  }
  if (held_.empty()) held_from_ = file_end;
  Hold(offset + inside, in + inside, n - inside);
  *put = n;
  return held_.size() >= kFlushAt ? Flush() : 0;
}

int HeldAppendsFile::ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) {
  if (held_.empty() || offset + n <= held_from_) return file_->ReadAt(offset, buf, n, got);
  *got = 0;
  auto* out = static_cast<uint8_t*>(buf);
  size_t inside = offset < held_from_ ? static_cast<size_t>(held_from_ - offset) : 0;
  if (inside > 0) {
    size_t done = 0;
    if (int err = file_->ReadAt(offset, out, inside, &done)) return err;
    if (done < inside) {  // the file was cut short under the held bytes
      *got = done;
      return 0;
    }
  }
  uint64_t from = offset + inside;
  size_t avail = from < held_end() ? static_cast<size_t>(held_end() - from) : 0;
  size_t take = std::min(n - inside, avail);
  if (take > 0) std::memcpy(out + inside, held_.data() + (from - held_from_), take);
  *got = inside + take;
  return 0;
}

bool HeldAppendsFile::ReadFromMap(uint64_t offset, void* buf, size_t n) {
  if (held_.empty() || offset + n <= held_from_) return file_->ReadFromMap(offset, buf, n);
  if (offset > held_end() || n > held_end() - offset) return false;
  auto* out = static_cast<uint8_t*>(buf);
  size_t inside = offset < held_from_ ? static_cast<size_t>(held_from_ - offset) : 0;
  if (inside > 0 && !file_->ReadFromMap(offset, out, inside)) return false;
  std::memcpy(out + inside, held_.data() + (offset + inside - held_from_), n - inside);
  return true;
}

bool HeldAppendsFile::WriteToMap(uint64_t offset, const void* buf, size_t n) {
  if (held_.empty() || offset + n <= held_from_) return file_->WriteToMap(offset, buf, n);
  if (!holding_ || offset > held_end() || n > held_end() - offset) return false;
  const auto* in = static_cast<const uint8_t*>(buf);
  size_t inside = offset < held_from_ ? static_cast<size_t>(held_from_ - offset) : 0;
  if (inside > 0 && !file_->WriteToMap(offset, in, inside)) return false;
  std::memcpy(held_.data() + (offset + inside - held_from_), in + inside, n - inside);
  return true;
}

void HeldAppendsFile::PrefetchFromMap(uint64_t offset, size_t n) {
  if (held_.empty() || offset + n <= held_from_) file_->PrefetchFromMap(offset, n);
}

int HeldAppendsFile::Truncate(uint64_t size) {
  if (int err = Flush()) return err;
  return file_->Truncate(size);
}

int HeldAppendsFile::Size(uint64_t* size) {
  if (held_.empty()) return file_->Size(size);
  *size = held_end();
  return 0;
}

bool HeldAppendsFile::KnownSize(uint64_t* size) {
  if (held_.empty()) return file_->KnownSize(size);
  *size = held_end();
  return true;
}

int HeldAppendsFile::Sync() {
  if (int err = Flush()) return err;
  return file_->Sync();
}

}  // namespace stockhand
