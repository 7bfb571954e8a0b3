#include "isam/layout.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"

namespace stockhand {

void EncodeDataHeader(const DataHeader& h, uint8_t* out) {
  PutI32(out + 0, h.first_free);
  PutI32(out + 4, h.free_count);
  PutI32(out + 8, h.slots_used);
  PutI32(out + 12, h.record_length);
  PutI32(out + 16, h.key_count);
  PutU8(out + 20, h.update_in_progress);
}

DataHeader DecodeDataHeader(const uint8_t* in) {
  DataHeader h;
  h.first_free = GetI32(in + 0);
  h.free_count = GetI32(in + 4);
  h.slots_used = GetI32(in + 8);
  h.record_length = GetI32(in + 12);
  h.key_count = static_cast<int8_t>(GetU8(in + 16));
  h.update_in_progress = GetU8(in + 20);
  return h;
}

void EncodeIndexHeader(const IndexHeader& h, uint8_t* out) {
  PutI32(out + 0, h.first_free);
  PutI32(out + 4, h.free_count);
  PutI32(out + 8, h.pages_used);
  PutI32(out + 12, h.page_size);
  PutI32(out + 16, h.root);
  PutU8(out + 20, h.duplicates);
  PutU8(out + 21, 0);
  PutI32(out + 22, h.entry_count);
}

IndexHeader DecodeIndexHeader(const uint8_t* in) {
  IndexHeader h;
  h.first_free = GetI32(in + 0);
  h.free_count = GetI32(in + 4);
  h.pages_used = GetI32(in + 8);
  h.page_size = GetI32(in + 12);
  h.root = GetI32(in + 16);
  h.duplicates = GetU8(in + 20);
  h.entry_count = GetI32(in + 22);
  return h;
}

int KeyLengthForPageSize(int32_t page_size) {
  if (page_size < PageSizeFor(1) || page_size > PageSizeFor(30)) return 0;
  if ((page_size - 6) % 62 != 0) return 0;
  return (page_size - 6) / 62 - 9;
}

void PackPage(const PageImage& page, int key_length, uint8_t* out) {
  PackPageHead(page, out);
  PackEntries(page, key_length, 1, out + kPageHeadSize);
}

void PackPageHead(const PageImage& page, uint8_t* out) {
  PutU16(out, page.count);
  PutI32(out + 2, page.entries[0].child);
}

void PackEntries(const PageImage& page, int key_length, int from, uint8_t* out) {
  const size_t entry = static_cast<size_t>(key_length) + 9;
  uint8_t* p = out;
  uint8_t* const end = p + std::max(page.count - from + 1, 0) * entry;
  for (int i = from; i <= page.count; ++i, p += entry) {
    const IndexEntry& e = page.entries[i];
    PutI32(p, e.ref);
    PutI32(p + 4, e.child);
    // The whole key array where the page goes on that far: a copy of fixed size is a few
    // moves, not a call. What it puts past this entry's key field belongs to the entries after
    // it, each written whole after this one.
    if (static_cast<size_t>(end - p) >= 8 + sizeof e.key)
      std::memcpy(p + 8, e.key, sizeof e.key);
    else
      std::memcpy(p + 8, e.key, entry - 8);
  }
}

bool UnpackPage(const uint8_t* in, int key_length, PageImage* page, bool* packed) {
  uint16_t count = GetU16(in);
  if (count < 1 || count > kMaxEntries) return false;
  page->count = count;
  page->entries[0].ref = 0;
  page->entries[0].child = GetI32(in + 2);
  const uint8_t* p = in + kPageHeadSize;
  uint8_t stray = 0;
  for (int i = 1; i <= count; ++i) {
    IndexEntry& e = page->entries[i];
    e.ref = GetI32(p);
    e.child = GetI32(p + 4);
    if (p[8] > key_length) return false;
    std::memset(e.key, 0, sizeof e.key);
    std::memcpy(e.key, p + 8, static_cast<size_t>(p[8]) + 1);
    // The image's key is zero after its end: the page packs back to these bytes only when the
    // file's key field is too.
    for (int j = p[8] + 9; j < key_length + 9; ++j) stray |= p[j];
    p += key_length + 9;
  }
  if (packed) *packed = stray == 0;
  return true;
}

}  // namespace stockhand
