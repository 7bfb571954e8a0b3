// The page cache shared by every open keyed file: a ring of PageBuffers ordered from least to
// most recently used, with a hash index beside it so that finding a cached page costs the same
// with 16 buffers or 16,000.
//
// Invariants:
//   C1 a buffer is either unowned (owner nullptr, not in the hash index) or owned by exactly one
//      (file, key number, page), and at most one buffer is owned by a given triple;
//   C2 the ring holds every buffer once; unowned buffers are moved to the least recently used end
//      so they are reused first;
//   C3 a dirty buffer holds a page that differs from the file; it is written (packed to
//      6 + count x (k + 9) bytes) before its buffer is reused, at UnlockFile and at close;
//   C4 every owned buffer is on the owner list of its (file, key number) and no other, so that
//      dropping a file's pages visits only those pages, not the whole cache;
//   C5 a slot of the memo of recently found buffers names any buffer or none, and so does a child
//      hint of a cached page: each is a guess that Get checks against the buffer's owner, key
//      number and page before it trusts it (by C1), so neither is ever cleared;
//   C6 a buffer's entries from 1 to changed_from - 1 are, when file_packed is set, in the file
//      (as the change sees it) exactly as PackPage writes them: they were packed there by the
//      last write of the buffer, or read from there and found in packed form, and the page has
//      changed since only in its head and from entry changed_from on (each change of a page
//      names, at MarkDirty, the first entry it may have changed). So a write of the buffer
//      packs and writes only the head and the entries from changed_from on; when the page's
//      count is no longer file_count, its count in the file, those entries have moved by one
//      place or more and nearly every byte of them differs from the file's, so they go in as
//      changed bytes (ChangeOverlay::WriteChanged), which the commit takes whole instead of
//      comparing them (an entry replaced in place, the rest unmoved, is compared as any other
//      write); so does a page whose count moved and that changed from its first entries on,
//      which is written whole. A page read with stray bytes in a key field, or fresh, is
//      written whole and compared. Every way the file's bytes of a cached page change otherwise
//      (a change given up, another station's change, a repair) drops the page first.
// With at least 8 buffers, the up-to-four pages an insertion or removal holds at once are never
// taken from under it: each was touched more recently than the buffer the cache takes next.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

#include "isam/layout.h"

namespace stockhand {

struct KeyedFile;

struct PageBuffer {
  PageImage& image() { return *image_; }
  const PageImage& image() const { return *image_; }
  PageImage* image_ = nullptr;  // in the cache's block of images
  KeyedFile* owner = nullptr;
  int32_t page = 0;
  int key_number = 0;
  bool dirty = false;
  bool file_packed = false;                  // C6
  uint8_t changed_from = 1;                  // C6: the first entry changed since the last write
  uint16_t file_count = 0;                   // C6: the page's count in the file, if file_packed
  int32_t prev = -1, next = -1;              // ring links (buffer numbers)
  int32_t hash_next = -1;                    // chain of the hash bucket
  int32_t owner_prev = -1, owner_next = -1;  // the owner list of (owner, key_number)
};

class PageCache {
 public:
  // Makes `count` clean unowned buffers (drops any earlier ones without writing); false when the
  // memory cannot be had (the cache is then empty).
  bool Init(int count);
  // Forgets every buffer without writing.
  void Clear();
  int count() const { return static_cast<int>(buffers_.size()); }

  // The buffer of page `page` of index `key` of `file`. On a miss the least recently used buffer
  // is taken (written first when dirty) and, unless `fresh`, the page is read and expanded.
  // 0 or a status code (10190 when the bytes read cannot be a page).
  [[nodiscard]] int16_t Get(KeyedFile* file, int key, int32_t page, bool fresh, PageBuffer** out,
                            int32_t guess = -1);
  // The child hints of a buffer's page: hint i names the buffer that last held the page of
  // entry i's child (C5), or any buffer at all. A search going down reads the hint of the child
  // it takes, starts that buffer and its image on their way into the processor's cache
  // (Prefetch) while it checks the page is there, and passes the hint to Get as its guess.
  int32_t* ChildHints(const PageBuffer* b) {
    return images_.images[b - buffers_.data()].child_hints;
  }
  int32_t Number(const PageBuffer* b) const { return static_cast<int32_t>(b - buffers_.data()); }
  void Prefetch(int32_t b) const {
    if (b < 0 || b >= count()) return;
    __builtin_prefetch(&buffers_[static_cast<size_t>(b)]);
    const PageImage& image = images_.images[b].image;
    __builtin_prefetch(&image);
    // The first entry a search of a page of 31 to 62 entries compares lies among these.
    __builtin_prefetch(&image.entries[16]);
    __builtin_prefetch(&image.entries[24]);
    __builtin_prefetch(&image.entries[31]);
  }
  // The page of `b` was changed in its head and, at most, in entries `from` on (C6); a change
  // that cannot say marks the whole page.
  void MarkDirty(PageBuffer* b, int from = 1);
  // Makes the buffer unowned without writing (its page was freed).
  void Release(PageBuffer* b);
  // Writes every dirty page of `file` (index `key`, or every index when key is 0); the pages stay
  // cached. Stops at the first failure.
  [[nodiscard]] int16_t WriteFile(KeyedFile* file, int key);
  // Drops the pages of `file` (index `key`, or all when 0) without writing.
  void DropFile(KeyedFile* file, int key);
  // For tests: is the page cached, and is it dirty.
  const PageBuffer* Find(const KeyedFile* file, int key, int32_t page) const;

 private:
  int32_t Bucket(const KeyedFile* file, int key, int32_t page) const;
  int32_t Lookup(const KeyedFile* file, int key, int32_t page) const;
  void HashInsert(int32_t b);
  void HashRemove(int32_t b);
  int32_t& OwnerHead(const KeyedFile* file, int key);
  void OwnerLink(int32_t b);
  void OwnerUnlink(int32_t b);
  void Unlink(int32_t b);
  void LinkAtTail(int32_t b);  // most recently used end
  void LinkAtHead(int32_t b);  // least recently used end
  [[nodiscard]] int16_t WriteBuffer(PageBuffer& b);
  // C6: no entry changed since the last write.
  static constexpr uint8_t kUnchanged = kMaxEntries + 1;
  // Changed entries this near the head are written in one run with it.
  static constexpr size_t kWholeWriteGap = 64;

  std::vector<PageBuffer> buffers_;
  // A buffer's page image and its child hints, side by side in the block.
  struct CachedPage {
    PageImage image;
    int32_t child_hints[kMaxEntries + 1];
  };
  // The page images in one block of zeroed memory mapped for the cache alone: the system gives
  // the memory only as buffers come into use, so a large cache costs nothing until it fills. It
  // is asked for in huge pages where the system has them, so that the page searches of a large
  // cache do not wait on the translation of a new address at nearly every step.
  struct ImageBlock {
    CachedPage* images = nullptr;
    size_t bytes = 0;
    ImageBlock() = default;
    ImageBlock(const ImageBlock&) = delete;
    ImageBlock& operator=(const ImageBlock&) = delete;
    ~ImageBlock() { Reset(); }
    bool Allocate(size_t count);
    void Reset();
  };
  ImageBlock images_;
  std::vector<int32_t> buckets_;
  std::vector<int32_t> dirty_;  // buffers marked dirty since the last write-out (may be stale)
  // The first buffer of each (file, key number) that owns buffers; a handful of entries, one
  // per index of each open file, so a linear search is the quickest.
  struct OwnerList {
    const KeyedFile* file;
    int key;
    int32_t head;
  };
  std::vector<OwnerList> owners_;
  // The buffers found most recently, in slots chosen by page and key number: a table small
  // enough to stay in the processor's cache (the hash index of a large cache is not), so the
  // pages a program is working on are found again without the hash index. A slot is only a
  // guess, checked against the buffer's owner, key number and page (C1: no other buffer can hold
  // that page), so a buffer reused or released since is never taken for it; -1 when empty.
  static constexpr int kRecentBits = 12;
  int32_t recent_[1 << kRecentBits] = {};  // set to -1 by Init
  static int RecentSlot(int key, int32_t page) {
    uint32_t h =
        static_cast<uint32_t>(page) * 0x9E3779B1u + static_cast<uint32_t>(key) * 0x85EBCA77u;
    return static_cast<int>(h >> (32 - kRecentBits));
  }
  void ForgetRecent() { std::fill(std::begin(recent_), std::end(recent_), -1); }
  uint32_t mask_ = 0;
  int32_t head_ = -1;  // least recently used
  int32_t tail_ = -1;  // most recently used
};

}  // namespace stockhand
