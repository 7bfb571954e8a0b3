// The B-trees of the index file N.IX.
//
// Invariants of every index (proved by CheckKeyedFile, kept by every change below):
//   B1 entries are in strictly increasing order of (key, ref) -- of key alone without
//      duplicates -- within each page and across the whole in-order walk;
//   B2 every page holds 1..62 entries; every page but the root holds 31..62;
//   B3 all leaves lie at the same depth (at most 8); a leaf's children are all 0, an inner page's
//      children are all pages of the index;
//   B4 the header's entry count equals the number of entries in the tree;
//   B5 the free chain of pages runs from first free to -1 through pages 1..pages used, each once,
//      and is exactly free count long;
//   B6 every page 1..pages used is either reachable from the root exactly once or on the free
//      chain, never both;
//   B7 key length bytes are at most the index's key length.
// Damage met while working (a count outside 1..62, a child outside 1..pages used, a path deeper
// than 8 levels) is reported as 10190 and never followed.
#include "isam/index_tree.h"

#include <cstring>

namespace stockhand {

PageCache& IndexCache() {
  return Engine().cache;
}

Code GetIndexPage(KeyedFile& f, int k, int32_t page, PageBuffer** out, int32_t guess) {
  if (page < 1 || page > f.parts[k].slots_used) return kIsamDamaged;
  return IndexCache().Get(&f, k, page, false, out, guess);
}

Code Descent::Get(int32_t page, PageBuffer** out) {
  Code c = GetIndexPage(f_, k_, page, out, hint_ ? *hint_ : -1);
  if (c == 0 && hint_) *hint_ = IndexCache().Number(*out);
  return c;
}

void Descent::Toward(PageBuffer* pb, int index, int32_t child) {
  hint_ = &IndexCache().ChildHints(pb)[index];
  if (child != 0) IndexCache().Prefetch(*hint_);
}

namespace {

// Bytes p[0..7] as one number whose order is that of the bytes read as unsigned.
inline uint64_t BigEndianWord(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return __builtin_bswap64(w);
}

// CompareKeys for keys whose bytes after the length are 0 up to byte k, the index's key length
// (every entry of an expanded page and every search pair; a pair may be longer than k). Bytes
// 1..k are compared in words, then the lengths. The same order: where one key runs out, its 0
// bytes are below any other byte, and two keys equal over k bytes differ only in length (an
// entry holds at most k characters, so a longer pair lies after it, as CompareKeys says).
inline int ComparePadded(const uint8_t* a, const uint8_t* b, int k) {
  if (k >= 8) {
    int i = 1;
    for (; i + 7 <= k; i += 8) {
      uint64_t wa = BigEndianWord(a + i), wb = BigEndianWord(b + i);
      if (wa != wb) return wa < wb ? -1 : 1;
    }
    if (i <= k) {  // the last bytes, in a word ending at byte k (its head is known equal)
      uint64_t wa = BigEndianWord(a + k - 7), wb = BigEndianWord(b + k - 7);
      if (wa != wb) return wa < wb ? -1 : 1;
    }
  } else if (int c = std::memcmp(a + 1, b + 1, static_cast<size_t>(k))) {
    return c;
  }
  return a[0] < b[0] ? -1 : (a[0] > b[0] ? 1 : 0);
}

inline int ComparePair(const PartDescriptor& d, const SearchPair& p, const IndexEntry& e) {
  int c = ComparePadded(p.key, e.key, d.key_length);
  if (c != 0 || !d.duplicates) return c;
  return p.ref < e.ref ? -1 : (p.ref > e.ref ? 1 : 0);
}

}  // namespace

// Binary search of the pair in a page: *hi receives the entry just before it; true when the
// pair equals entry *mid.
bool SearchInPage(const PartDescriptor& d, const PageImage& pg, const SearchPair& p, int* hi,
                  int* mid) {
  int lo = 1, h = pg.count, m = 0;
  while (h >= lo) {
    m = (lo + h) / 2;
    // The entries the next step may compare: fetched while this one is compared.
    __builtin_prefetch(pg.entries[(lo + m - 1) / 2].key);
    __builtin_prefetch(pg.entries[(m + 1 + h) / 2].key);
    int c = ComparePair(d, p, pg.entries[m]);
    if (c <= 0) h = m - 1;
    if (c >= 0) lo = m + 1;
  }
  *hi = h;
  *mid = m;
  return lo - h >= 2;
}

namespace {

void EntryOut(const IndexEntry& e, int32_t& ref, std::string& key) {
  ref = e.ref;
  key.assign(reinterpret_cast<const char*>(e.key + 1), e.key[0]);
}

[[nodiscard]] Code Push(PartDescriptor& d, int32_t page, int index) {
  if (d.depth >= kMaxDepth) return kIsamDamaged;
  d.path[d.depth++] = PathLevel{page, index};
  return 0;
}

}  // namespace

SearchPair MakePair(std::string_view key, int32_t ref) {
  SearchPair p{};
  size_t n = key.size() < 30 ? key.size() : 30;
  p.key[0] = static_cast<uint8_t>(n);
  std::memcpy(p.key + 1, key.data(), n);
  p.ref = ref;
  return p;
}

int CompareKeys(const uint8_t* a, const uint8_t* b) {
  size_t n = a[0] < b[0] ? a[0] : b[0];
  int c = std::memcmp(a + 1, b + 1, n);
  if (c != 0) return c;
  return a[0] < b[0] ? -1 : (a[0] > b[0] ? 1 : 0);
}

Code SearchIndex(KeyedFile& f, int k, const SearchPair& pair, bool* found, int32_t* ref) {
  PartDescriptor& d = f.parts[k];
  d.position_valid = false;
  d.depth = 0;
  *found = false;
  Descent descent(f, k);
  for (int32_t page = d.root; page != 0;) {
    PageBuffer* pb;
    Code c = descent.Get(page, &pb);
    int hi, mid;
    bool equal = c == 0 && SearchInPage(d, pb->image(), pair, &hi, &mid);
    if (c == 0) c = Push(d, page, hi);
    if (c) return c;
    if (equal) {
      d.path[d.depth - 1].index = mid;
      *ref = pb->image().entries[mid].ref;
      *found = true;
      d.position_valid = true;
      return 0;
    }
    page = pb->image().entries[hi].child;
    descent.Toward(pb, hi, page);
  }
  while (d.depth > 0 && d.path[d.depth - 1].index == 0) --d.depth;
  d.position_valid = true;
  return 0;
}

Code EntryAtPosition(KeyedFile& f, int k, int32_t& ref, std::string& key) {
  PartDescriptor& d = f.parts[k];
  PageBuffer* pb;
  Code c = GetIndexPage(f, k, d.path[d.depth - 1].page, &pb);
  if (c) return c;
  int i = d.path[d.depth - 1].index;
  if (i < 1 || i > pb->image().count) return kIsamDamaged;
  EntryOut(pb->image().entries[i], ref, key);
  return 0;
}

Code NextEntry(KeyedFile& f, int k, int32_t& ref, std::string& key) {
  PartDescriptor& d = f.parts[k];
  if (!d.position_valid) {
    if (!d.refind) return kIsamNoPositionAfter;
    bool found;
    int32_t ignored;
    Code c = SearchIndex(f, k, MakePair(key, ref), &found, &ignored);
    if (c) return c;
  }
  d.position_valid = false;
  int32_t next = d.root;
  PageBuffer* pb;
  Code c;
  if (d.depth > 0) {
    if ((c = GetIndexPage(f, k, d.path[d.depth - 1].page, &pb))) return c;
    next = pb->image().entries[d.path[d.depth - 1].index].child;
  }
  while (next != 0) {
    if ((c = Push(d, next, 0)) || (c = GetIndexPage(f, k, next, &pb))) return c;
    next = pb->image().entries[0].child;
  }
  while (d.depth > 0) {
    PathLevel& top = d.path[d.depth - 1];
    if ((c = GetIndexPage(f, k, top.page, &pb))) return c;
    if (top.index < pb->image().count) {
      top.index += 1;
      EntryOut(pb->image().entries[top.index], ref, key);
      break;
    }
    --d.depth;
  }
  d.position_valid = true;
  return d.depth > 0 ? 0 : kIsamNoNext;
}

Code PreviousEntry(KeyedFile& f, int k, int32_t& ref, std::string& key) {
  PartDescriptor& d = f.parts[k];
  if (!d.position_valid) {
    if (!d.refind) return kIsamNoPositionBefore;
    Code c = SeekPair(f, k, ref, key, 0);
    if (c == kIsamEntryAbsent) return SeekPair(f, k, ref, key, -1);
    if (c) return c;
  }
  d.position_valid = false;
  int32_t next = d.root;
  PageBuffer* pb;
  Code c;
  if (d.depth > 0) {
    PathLevel& top = d.path[d.depth - 1];
    if ((c = GetIndexPage(f, k, top.page, &pb))) return c;
    top.index -= 1;
    if (top.index < 0) return kIsamDamaged;
    next = pb->image().entries[top.index].child;
  }
  while (next != 0) {
    if ((c = GetIndexPage(f, k, next, &pb)) || (c = Push(d, next, pb->image().count))) return c;
    next = pb->image().entries[pb->image().count].child;
  }
  while (d.depth > 0) {
    PathLevel& top = d.path[d.depth - 1];
    if (top.index > 0) {
      if ((c = GetIndexPage(f, k, top.page, &pb))) return c;
      if (top.index > pb->image().count) return kIsamDamaged;
      EntryOut(pb->image().entries[top.index], ref, key);
      break;
    }
    --d.depth;
  }
  d.position_valid = true;
  return d.depth > 0 ? 0 : kIsamNoPrevious;
}

Code SeekPair(KeyedFile& f, int k, int32_t& ref, std::string& key, int direction) {
  bool found;
  int32_t found_ref;
  Code c = SearchIndex(f, k, MakePair(key, ref), &found, &found_ref);
  if (c) return c;
  if (found) return EntryAtPosition(f, k, ref, key);
  if (direction > 0) return NextEntry(f, k, ref, key);
  if (direction == 0) return kIsamEntryAbsent;
  if (f.parts[k].depth == 0) return kIsamNoPrevious;
  return EntryAtPosition(f, k, ref, key);
}

}  // namespace stockhand
