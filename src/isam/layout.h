// Byte layouts of the keyed-file engine's files, encoded and decoded field by field.
//
// All numbers are little-endian; 32-bit numbers are signed.
//
// DataHeader, offset 0 of N.DAT (slot 0 holds it, then zero bytes up to the record length):
//   OFFSET SIZE DESCRIPTION
//     0     4   first free: most recently freed slot, -1 when no slot is free
//     4     4   free count: slots on the free chain
//     8     4   slots used: highest slot number ever allocated
//    12     4   record length in bytes
//    16     4   key count 0..100 (readers take the low byte as a signed 8-bit number)
//    20     1   update in progress: 1 from the first change after a lock until unlock/close
//
// IndexHeader, row 0 of N.IX at the index's section offset:
//   OFFSET SIZE DESCRIPTION
//     0     4   first free page, -1 when none
//     4     4   number of freed pages
//     8     4   pages used: highest page number ever allocated
//    12     4   page size: 62 x (key length + 9) + 6
//    16     4   root page, 0 when the index is empty
//    20     1   1 when duplicate keys are allowed
//    21     1   unspecified (written 0, ignored on reading)
//    22     4   number of entries in the index
//
// IndexPage, at page p x row size + section offset (k = key length; only the first
// 6 + count x (k + 9) bytes are significant):
//   OFFSET              SIZE  DESCRIPTION
//     0                  2    count: entries in the page, 1..62
//     2                  4    child 0: page of the keys below entry 1, 0 in a leaf
//     6 + (i-1)(k+9)     4    entry i: record number
//    10 + (i-1)(k+9)     4    entry i: child page of the keys between entry i and i + 1
//    14 + (i-1)(k+9)   k + 1  entry i: key, a length byte and k character bytes
// A freed page's first four bytes hold the next freed page (-1 at the end).
//
// N.DIA, the companion file (b = (key count + 1) div 8 + 1):
//   OFFSET     SIZE DESCRIPTION
//     0         1   0; the open lock covers this byte
//     1         2   consistent marker 2000
//     3 + k*b   b   change area of station k, k = 0 .. station count
#pragma once

#include <cstddef>
#include <cstdint>

namespace stockhand {

inline constexpr int kDataHeaderSize = 21;
inline constexpr int kIndexHeaderSize = 26;
inline constexpr int kMaxEntries = 62;
inline constexpr int kMinEntries = 31;
inline constexpr int kPageHeadSize = 6;
inline constexpr int kExpandedPageSize = 6 + 62 * 39;  // 2424: the page of key length 30
inline constexpr uint16_t kConsistentMarker = 2000;

struct DataHeader {
  int32_t first_free = -1;
  int32_t free_count = 0;
  int32_t slots_used = 0;
  int32_t record_length = 0;
  int32_t key_count = 0;
  uint8_t update_in_progress = 0;
};
void EncodeDataHeader(const DataHeader& h, uint8_t* out);
DataHeader DecodeDataHeader(const uint8_t* in);

struct IndexHeader {
  int32_t first_free = -1;
  int32_t free_count = 0;
  int32_t pages_used = 0;
  int32_t page_size = 0;
  int32_t root = 0;
  uint8_t duplicates = 0;
  int32_t entry_count = 0;
};
void EncodeIndexHeader(const IndexHeader& h, uint8_t* out);
IndexHeader DecodeIndexHeader(const uint8_t* in);

inline int32_t PageSizeFor(int key_length) {
  return 62 * (key_length + 9) + 6;
}
// The key length whose page size is `page_size`, or 0 when none of 1..30 fits.
int KeyLengthForPageSize(int32_t page_size);
inline int32_t PackedPageBytes(int count, int key_length) {
  return kPageHeadSize + count * (key_length + 9);
}

// One entry in memory; key[0] is the length, key[1..30] the characters (zero after the end).
struct IndexEntry {
  int32_t ref;
  int32_t child;
  uint8_t key[31];
};

// A page in memory, in the expanded layout that fits every key length. entries[1..count] are
// the entries; entries[0].child is child 0, so "the child of entry i" is entries[i].child for
// every i from 0 to count.
struct PageImage {
  uint16_t count;
  IndexEntry entries[kMaxEntries + 1];
};

// Packs `page` for key length k into out (PackedPageBytes(count, k) bytes).
void PackPage(const PageImage& page, int key_length, uint8_t* out);
// The parts of PackPage: the head (kPageHeadSize bytes: count and child 0), and entries
// from..count, packed from out on (where entry `from` lies in the packed page).
void PackPageHead(const PageImage& page, uint8_t* out);
void PackEntries(const PageImage& page, int key_length, int from, uint8_t* out);
// Expands a page read from the file. false when the bytes cannot be a page: a count outside
// 1..62 or a key longer than the key length. *packed (when asked) tells whether PackPage of
// the image gives back the page's bytes, that is whether every key field is zero after its key.
bool UnpackPage(const uint8_t* in, int key_length, PageImage* page, bool* packed = nullptr);

// Area size b of the companion file for a file with key_count indexes.
inline int AreaSize(int key_count) {
  return (key_count + 1) / 8 + 1;
}

}  // namespace stockhand
