#include "isam/page_cache.h"

#include <sys/mman.h>

#include <cstring>

#include "isam/keyed_file.h"

namespace stockhand {

bool PageCache::Init(int count) {
  buffers_.assign(static_cast<size_t>(count), PageBuffer{});
  uint32_t n = 16;
  while (n < static_cast<uint32_t>(count) * 2) n <<= 1;
  buckets_.assign(n, -1);
  mask_ = n - 1;
  head_ = tail_ = -1;
  dirty_.clear();
  owners_.clear();
  ForgetRecent();
  if (!images_.Allocate(static_cast<size_t>(count))) {
    Clear();
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    buffers_[i].image_ = &images_.images[i].image;
    LinkAtTail(i);
  }
  return true;
}

void PageCache::Clear() {
  buffers_.clear();
  buffers_.shrink_to_fit();
  buckets_.clear();
  buckets_.shrink_to_fit();
  images_.Reset();
  dirty_.clear();
  owners_.clear();
  ForgetRecent();
  head_ = tail_ = -1;
}

bool PageCache::ImageBlock::Allocate(size_t count) {
  Reset();
  if (count == 0) return true;
  // The block starts on a huge page's boundary: the buffers come into use from the first on,
  // and a block that started anywhere would give them small pages, one fault each, up to its
  // first boundary (as far as a store of 10,000 parts ever reaches).
  constexpr size_t kHugePage = size_t{2} << 20;
  size_t want = (count * sizeof(CachedPage) + kHugePage - 1) / kHugePage * kHugePage;
  void* at = mmap(nullptr, want + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                  -1, 0);
  if (at == MAP_FAILED) return false;
  auto* reserved = static_cast<uint8_t*>(at);
  uint8_t* start = reinterpret_cast<uint8_t*>(
      (reinterpret_cast<uintptr_t>(reserved) + kHugePage - 1) / kHugePage * kHugePage);
  if (start > reserved) munmap(reserved, static_cast<size_t>(start - reserved));
  size_t after = static_cast<size_t>(reserved + want + kHugePage - (start + want));
  if (after > 0) munmap(start + want, after);
  (void)madvise(start, want, MADV_HUGEPAGE);  // a hint: refused, the cache works in small pages
  images = reinterpret_cast<CachedPage*>(start);
  bytes = want;
  return true;
}

void PageCache::ImageBlock::Reset() {
  if (images) munmap(images, bytes);
  images = nullptr;
  bytes = 0;
}

int32_t PageCache::Bucket(const KeyedFile* file, int key, int32_t page) const {
  uint64_t h = reinterpret_cast<uintptr_t>(file);
  h ^= (static_cast<uint64_t>(key) << 32) ^ static_cast<uint32_t>(page);
  h *= 0x9E3779B97F4A7C15ull;
  return static_cast<int32_t>((h >> 32) & mask_);
}

int32_t PageCache::Lookup(const KeyedFile* file, int key, int32_t page) const {
  if (buckets_.empty()) return -1;
  for (int32_t b = buckets_[Bucket(file, key, page)]; b >= 0; b = buffers_[b].hash_next) {
    const PageBuffer& pb = buffers_[b];
    if (pb.owner == file && pb.page == page && pb.key_number == key) return b;
  }
  return -1;
}

void PageCache::HashInsert(int32_t b) {
  PageBuffer& pb = buffers_[b];
  int32_t bucket = Bucket(pb.owner, pb.key_number, pb.page);
  pb.hash_next = buckets_[bucket];
  buckets_[bucket] = b;
  OwnerLink(b);
}

void PageCache::HashRemove(int32_t b) {
  PageBuffer& pb = buffers_[b];
  int32_t* link = &buckets_[Bucket(pb.owner, pb.key_number, pb.page)];
  while (*link >= 0 && *link != b) link = &buffers_[*link].hash_next;
  if (*link == b) *link = pb.hash_next;
  pb.hash_next = -1;
  OwnerUnlink(b);
}

int32_t& PageCache::OwnerHead(const KeyedFile* file, int key) {
  for (OwnerList& list : owners_)
    if (list.file == file && list.key == key) return list.head;
  owners_.push_back(OwnerList{file, key, -1});
  return owners_.back().head;
}

void PageCache::OwnerLink(int32_t b) {
  PageBuffer& pb = buffers_[b];
  int32_t& head = OwnerHead(pb.owner, pb.key_number);
  pb.owner_prev = -1;
  pb.owner_next = head;
  if (head >= 0) buffers_[head].owner_prev = b;
  head = b;
}

void PageCache::OwnerUnlink(int32_t b) {
  PageBuffer& pb = buffers_[b];
  if (pb.owner_prev >= 0)
    buffers_[pb.owner_prev].owner_next = pb.owner_next;
  else
    OwnerHead(pb.owner, pb.key_number) = pb.owner_next;
  if (pb.owner_next >= 0) buffers_[pb.owner_next].owner_prev = pb.owner_prev;
  pb.owner_prev = pb.owner_next = -1;
}

void PageCache::Unlink(int32_t b) {
  PageBuffer& pb = buffers_[b];
  if (pb.prev >= 0)
    buffers_[pb.prev].next = pb.next;
  else
    head_ = pb.next;
  if (pb.next >= 0)
    buffers_[pb.next].prev = pb.prev;
  else
    tail_ = pb.prev;
  pb.prev = pb.next = -1;
}

void PageCache::LinkAtTail(int32_t b) {
  PageBuffer& pb = buffers_[b];
  pb.prev = tail_;
  pb.next = -1;
  if (tail_ >= 0)
    buffers_[tail_].next = b;
  else
    head_ = b;
  tail_ = b;
}

void PageCache::LinkAtHead(int32_t b) {
  PageBuffer& pb = buffers_[b];
  pb.next = head_;
  pb.prev = -1;
  if (head_ >= 0)
    buffers_[head_].prev = b;
  else
    tail_ = b;
  head_ = b;
}

int16_t PageCache::WriteBuffer(PageBuffer& b) {
  KeyedFile& f = *b.owner;
  const PageImage& page = b.image();
  int k = f.parts[b.key_number].key_length;
  const size_t entry = static_cast<size_t>(k) + 9;
  const size_t packed_bytes = static_cast<size_t>(PackedPageBytes(page.count, k));
  uint64_t at = PagePosition(f, b.key_number, b.page);
  uint8_t packed[kExpandedPageSize];
  // C6: the entries before changed_from are in the file already. A head near the changed
  // entries goes with them in one write.
  size_t tail_at = kPageHeadSize + (static_cast<size_t>(b.changed_from) - 1) * entry;
  // When the count moved, the head and the entries from changed_from on differ from the file's
  // (O6 in change_overlay.h): they go as changed runs, with no read of the file's bytes under
  // them, and so does a page written whole for it (but for the few entries before
  // changed_from, fewer than the commit cuts out of a run it compares). An entry replaced in
  // place, a fresh page and one read with stray bytes are compared as any other write.
  const bool moved = b.file_packed && page.count != b.file_count;
  auto write = [&](size_t from, size_t n) -> Code {
    return moved ? WriteChangedExact(*f.index.io, at + from, packed + from, n)
                 : WriteExact(*f.index.io, at + from, packed + from, n);
  };
  Code c;
  if (!b.file_packed || tail_at < kPageHeadSize + kWholeWriteGap) {
    PackPage(page, k, packed);
    c = write(0, packed_bytes);
  } else {
    PackPageHead(page, packed);
    c = write(0, kPageHeadSize);
    if (c == 0 && tail_at < packed_bytes) {
      PackEntries(page, k, b.changed_from, packed + tail_at);
      c = write(tail_at, packed_bytes - tail_at);
    }
  }
  if (c) return c;
  b.dirty = false;
  b.file_packed = true;
  b.file_count = page.count;
  b.changed_from = kUnchanged;
  return 0;
}

int16_t PageCache::Get(KeyedFile* file, int key, int32_t page, bool fresh, PageBuffer** out,
                       int32_t guess) {
  if (buffers_.empty()) return kIsamNoBuffers;
  auto holds = [&](int32_t b) {
    return b >= 0 && b < count() && buffers_[b].owner == file && buffers_[b].page == page &&
           buffers_[b].key_number == key;
  };
  int32_t& recent = recent_[RecentSlot(key, page)];
  int32_t b = guess;
  if (!holds(b)) b = holds(recent) ? recent : Lookup(file, key, page);
  if (b < 0) {
    b = head_;
    PageBuffer& victim = buffers_[b];
    if (victim.owner && victim.dirty) {
      Code c = WriteBuffer(victim);
      if (c) return c;
    }
    if (victim.owner) HashRemove(b);
    victim.owner = nullptr;
    victim.dirty = false;
    victim.file_packed = false;
    victim.changed_from = kUnchanged;
    if (fresh) {
      victim.image().count = 0;
      victim.image().entries[0].child = 0;
    } else {
      int k = file->parts[key].key_length;
      uint8_t raw[kExpandedPageSize];
      Code c = ReadMappedOrExact(*file->index.io, PagePosition(*file, key, page), raw,
                                 static_cast<size_t>(PageSizeFor(k)));
      if (c) return c;
      if (!UnpackPage(raw, k, &victim.image(), &victim.file_packed)) return kIsamDamaged;
      victim.file_count = victim.image().count;
    }
    victim.owner = file;
    victim.key_number = key;
    victim.page = page;
    HashInsert(b);
  }
  recent = b;
  if (b != tail_) {
    Unlink(b);
    LinkAtTail(b);
  }
  *out = &buffers_[b];
  return 0;
}

void PageCache::Release(PageBuffer* pb) {
  int32_t b = static_cast<int32_t>(pb - buffers_.data());
  if (pb->owner) HashRemove(b);
  pb->owner = nullptr;
  pb->dirty = false;
  Unlink(b);
  LinkAtHead(b);
}

void PageCache::MarkDirty(PageBuffer* b, int from) {
  b->changed_from = static_cast<uint8_t>(std::clamp<int>(from, 1, b->changed_from));
  if (b->dirty) return;
  b->dirty = true;
  dirty_.push_back(static_cast<int32_t>(b - buffers_.data()));
}

int16_t PageCache::WriteFile(KeyedFile* file, int key) {
  // Walks only the buffers dirtied since the last write-out, keeping those of other files.
  size_t kept = 0;
  Code result = 0;
  for (size_t i = 0; i < dirty_.size(); ++i) {
    PageBuffer& b = buffers_[dirty_[i]];
    if (!b.dirty) continue;
    bool mine = b.owner == file && (key == 0 || b.key_number == key);
    if (mine && result == 0) result = WriteBuffer(b);
    if (b.dirty) dirty_[kept++] = dirty_[i];
  }
  dirty_.resize(kept);
  return result;
}

void PageCache::DropFile(KeyedFile* file, int key) {
  // Release unlinks each buffer from its owner list, so every list empties from its head.
  for (OwnerList& list : owners_)
    if (list.file == file && (key == 0 || list.key == key))
      while (list.head >= 0) Release(&buffers_[list.head]);
  std::erase_if(owners_,
                [file](const OwnerList& list) { return list.file == file && list.head < 0; });
}

const PageBuffer* PageCache::Find(const KeyedFile* file, int key, int32_t page) const {
  int32_t b = Lookup(file, key, page);
  return b < 0 ? nullptr : &buffers_[b];
}

}  // namespace stockhand
