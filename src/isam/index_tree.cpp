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
namespace {

PageCache& Cache() {
  return Engine().cache;
}

[[nodiscard]] Code GetPage(KeyedFile& f, int k, int32_t page, PageBuffer** out) {
  if (page < 1 || page > f.parts[k].slots_used) return kIsamDamaged;
  return Cache().Get(&f, k, page, false, out);
}

int ComparePair(const PartDescriptor& d, const SearchPair& p, const IndexEntry& e) {
  int c = CompareKeys(p.key, e.key);
  if (c != 0 || !d.duplicates) return c;
  return p.ref < e.ref ? -1 : (p.ref > e.ref ? 1 : 0);
}

// Binary search of the pair in a page: *hi receives the entry just before it; true when the
// pair equals entry *mid.
bool SearchPage(const PartDescriptor& d, const PageImage& pg, const SearchPair& p, int* hi,
                int* mid) {
  int lo = 1, h = pg.count, m = 0;
  while (h >= lo) {
    m = (lo + h) / 2;
    int c = ComparePair(d, p, pg.entries[m]);
    if (c <= 0) h = m - 1;
    if (c >= 0) lo = m + 1;
  }
  *hi = h;
  *mid = m;
  return lo - h >= 2;
}

void EntryOut(const IndexEntry& e, int32_t& ref, std::string& key) {
  ref = e.ref;
  key.assign(reinterpret_cast<const char*>(e.key + 1), e.key[0]);
}

[[nodiscard]] Code Push(PartDescriptor& d, int32_t page, int index) {
  if (d.depth >= kMaxDepth) return kIsamDamaged;
  d.path[d.depth++] = PathLevel{page, index};
  return 0;
}

void InsertInPage(PageImage& pg, int after, const IndexEntry& e) {
  std::memmove(&pg.entries[after + 2], &pg.entries[after + 1],
               sizeof(IndexEntry) * static_cast<size_t>(pg.count - after));
  pg.entries[after + 1] = e;
  pg.count = static_cast<uint16_t>(pg.count + 1);
}

void RemoveFromPage(PageImage& pg, int i) {
  std::memmove(&pg.entries[i], &pg.entries[i + 1],
               sizeof(IndexEntry) * static_cast<size_t>(pg.count - i));
  pg.count = static_cast<uint16_t>(pg.count - 1);
}

// Entries of two neighbouring pages and their separator, in key order, for rebalancing.
struct Run {
  IndexEntry e[2 * kMaxEntries + 2];
  int n = 0;
  void Append(const PageImage& pg, int from, int to) {
    for (int i = from; i <= to; ++i) e[n++] = pg.entries[i];
  }
  void Append(const IndexEntry& x) { e[n++] = x; }
};

// Deals a run out: the first left_count entries to `left`, the next one up (returned; its child
// becomes right_page) and the rest to `right`, whose child 0 becomes the old child of the one up.
IndexEntry DealRun(const Run& run, int left_count, PageImage& left, PageImage& right,
                   int32_t right_page) {
  for (int i = 0; i < left_count; ++i) left.entries[i + 1] = run.e[i];
  left.count = static_cast<uint16_t>(left_count);
  IndexEntry up = run.e[left_count];
  right.entries[0].child = up.child;
  int r = 0;
  for (int i = left_count + 1; i < run.n; ++i) right.entries[++r] = run.e[i];
  right.count = static_cast<uint16_t>(r);
  up.child = right_page;
  return up;
}

// The 63 entries of a full page with `pending` inserted after entry `after`.
void FullRun(const PageImage& pg, int after, const IndexEntry& pending, Run& run) {
  run.Append(pg, 1, after);
  run.Append(pending);
  run.Append(pg, after + 1, pg.count);
}

struct Level {
  int32_t page;
  int index;
};

// Inserts `pending` after entry levels[L].index of page levels[L].page. *more is set when an
// entry is still pending for the level above (after a split).
[[nodiscard]] Code InsertAtLevel(KeyedFile& f, int k, const Level* levels, int L,
                                 IndexEntry& pending, bool* more) {
  PageBuffer* pb;
  Code c = GetPage(f, k, levels[L].page, &pb);
  if (c) return c;
  *more = false;
  if (pb->image().count < kMaxEntries) {
    InsertInPage(pb->image(), levels[L].index, pending);
    Cache().MarkDirty(pb);
    return 0;
  }
  if (L > 0) {
    PageBuffer* parent;
    if ((c = GetPage(f, k, levels[L - 1].page, &parent))) return c;
    int pi = levels[L - 1].index;
    bool right = pi < parent->image().count;
    int sep = right ? pi + 1 : pi;
    int32_t sib_page = parent->image().entries[right ? pi + 1 : pi - 1].child;
    PageBuffer* sib;
    if ((c = GetPage(f, k, sib_page, &sib))) return c;
    int n = sib->image().count;
    if (n < kMaxEntries) {
      Run run;
      PageBuffer* left = right ? pb : sib;
      PageBuffer* rightb = right ? sib : pb;
      IndexEntry separator = parent->image().entries[sep];
      separator.child = rightb->image().entries[0].child;
      if (right) {
        FullRun(pb->image(), levels[L].index, pending, run);
        run.Append(separator);
        run.Append(sib->image(), 1, n);
      } else {
        run.Append(sib->image(), 1, n);
        run.Append(separator);
        FullRun(pb->image(), levels[L].index, pending, run);
      }
      int keep = (63 + n + 1) / 2, give = (63 + n) / 2;
      IndexEntry up = DealRun(run, right ? keep : give, left->image(), rightb->image(),
                              right ? sib_page : levels[L].page);
      parent->image().entries[sep] = up;
      Cache().MarkDirty(pb);
      Cache().MarkDirty(sib);
      Cache().MarkDirty(parent);
      return 0;
    }
  }
  // Split: 31 entries stay, the 32nd goes up, 31 move to a new page.
  int32_t fresh_page;
  if ((c = AllocateSlot(f, k, &fresh_page))) return c;
  PageBuffer* fresh;
  if ((c = Cache().Get(&f, k, fresh_page, true, &fresh)) ||
      (c = GetPage(f, k, levels[L].page, &pb))) {
    UndoAllocation(f, k, fresh_page);
    return c;
  }
  Run run;
  FullRun(pb->image(), levels[L].index, pending, run);
  pending = DealRun(run, kMinEntries, pb->image(), fresh->image(), fresh_page);
  Cache().MarkDirty(pb);
  Cache().MarkDirty(fresh);
  *more = true;
  return 0;
}

// Fixes an underflowing page at levels[L] through its parent: borrow from a sibling with 32 or
// more entries, else merge with it. *parent_shrank is set after a merge.
[[nodiscard]] Code FixUnderflow(KeyedFile& f, int k, const Level* levels, int L,
                                bool* parent_shrank) {
  PageBuffer *pb, *parent, *sib;
  Code c = GetPage(f, k, levels[L].page, &pb);
  if (c == 0) c = GetPage(f, k, levels[L - 1].page, &parent);
  if (c) return c;
  int ci = levels[L - 1].index;
  bool right = ci < parent->image().count;
  int sep = right ? ci + 1 : ci;
  int32_t sib_page = parent->image().entries[right ? ci + 1 : ci - 1].child;
  if ((c = GetPage(f, k, sib_page, &sib))) return c;
  PageBuffer* left = right ? pb : sib;
  PageBuffer* rightb = right ? sib : pb;
  int32_t right_page = right ? sib_page : levels[L].page;
  Run run;
  IndexEntry separator = parent->image().entries[sep];
  separator.child = rightb->image().entries[0].child;
  run.Append(left->image(), 1, left->image().count);
  run.Append(separator);
  run.Append(rightb->image(), 1, rightb->image().count);
  int s = sib->image().count, m = (s - 30) / 2;
  Cache().MarkDirty(parent);
  if (s >= 32) {
    int left_count = right ? pb->image().count + m : s - m;
    parent->image().entries[sep] =
        DealRun(run, left_count, left->image(), rightb->image(), right_page);
    Cache().MarkDirty(pb);
    Cache().MarkDirty(sib);
    *parent_shrank = false;
    return 0;
  }
  if (run.n > kMaxEntries) return kIsamDamaged;
  for (int i = 0; i < run.n; ++i) left->image().entries[i + 1] = run.e[i];
  left->image().count = static_cast<uint16_t>(run.n);
  Cache().MarkDirty(left);
  RemoveFromPage(parent->image(), sep);
  Cache().Release(rightb);
  *parent_shrank = true;
  return FreeSlot(f, k, right_page);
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
  for (int32_t page = d.root; page != 0;) {
    PageBuffer* pb;
    Code c = GetPage(f, k, page, &pb);
    int hi, mid;
    bool equal = c == 0 && SearchPage(d, pb->image(), pair, &hi, &mid);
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
  }
  while (d.depth > 0 && d.path[d.depth - 1].index == 0) --d.depth;
  d.position_valid = true;
  return 0;
}

Code EntryAtPosition(KeyedFile& f, int k, int32_t& ref, std::string& key) {
  PartDescriptor& d = f.parts[k];
  PageBuffer* pb;
  Code c = GetPage(f, k, d.path[d.depth - 1].page, &pb);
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
    if ((c = GetPage(f, k, d.path[d.depth - 1].page, &pb))) return c;
    next = pb->image().entries[d.path[d.depth - 1].index].child;
  }
  while (next != 0) {
    if ((c = Push(d, next, 0)) || (c = GetPage(f, k, next, &pb))) return c;
    next = pb->image().entries[0].child;
  }
  while (d.depth > 0) {
    PathLevel& top = d.path[d.depth - 1];
    if ((c = GetPage(f, k, top.page, &pb))) return c;
    if (top.index < pb->image().count) {
      top.index += 1;
      EntryOut(pb->image().entries[top.index], ref, key);
      break;
    }
    if (d.depth == 1)
      d.depth = 0;
    else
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
    if ((c = GetPage(f, k, top.page, &pb))) return c;
    top.index -= 1;
    if (top.index < 0) return kIsamDamaged;
    next = pb->image().entries[top.index].child;
  }
  while (next != 0) {
    if ((c = GetPage(f, k, next, &pb)) || (c = Push(d, next, pb->image().count))) return c;
    next = pb->image().entries[pb->image().count].child;
  }
  while (d.depth > 0) {
    PathLevel& top = d.path[d.depth - 1];
    if (top.index > 0) {
      if ((c = GetPage(f, k, top.page, &pb))) return c;
      if (top.index > pb->image().count) return kIsamDamaged;
      EntryOut(pb->image().entries[top.index], ref, key);
      break;
    }
    if (d.depth == 1)
      d.depth = 0;
    else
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

Code InsertEntry(KeyedFile& f, int k, int32_t ref, std::string_view key) {
  PartDescriptor& d = f.parts[k];
  d.position_valid = false;
  SearchPair pair = MakePair(key, ref);
  Level levels[kMaxDepth];
  int depth = 0;
  for (int32_t page = d.root; page != 0;) {
    if (depth >= kMaxDepth) return kIsamDamaged;
    PageBuffer* pb;
    Code c = GetPage(f, k, page, &pb);
    if (c) return c;
    int hi, mid;
    if (SearchPage(d, pb->image(), pair, &hi, &mid)) return kIsamDuplicate;
    levels[depth++] = Level{page, hi};
    page = pb->image().entries[hi].child;
  }
  IndexEntry pending{};
  pending.ref = ref;
  std::memcpy(pending.key, pair.key, sizeof pending.key);
  bool more = true;
  for (int L = depth - 1; L >= 0 && more; --L) {
    Code c = InsertAtLevel(f, k, levels, L, pending, &more);
    // A failure above the bottom level leaves a split below without its separator.
    if (c && L < depth - 1) f.structure_broken = true;
    if (c) return c;
  }
  if (more) {
    int32_t root;
    PageBuffer* pb;
    Code c = AllocateSlot(f, k, &root);
    if (c == 0 && (c = Cache().Get(&f, k, root, true, &pb))) UndoAllocation(f, k, root);
    if (c && depth > 0) f.structure_broken = true;
    if (c) return c;
    pb->image().count = 1;
    pb->image().entries[0] = IndexEntry{0, d.root, {}};
    pb->image().entries[1] = pending;
    Cache().MarkDirty(pb);
    d.root = root;
  }
  d.entry_count += 1;
  d.header_dirty = true;
  return 0;
}

// Finds the pair for removal: levels receive the path (at the level of the entry, the child to
// its left), *found_level and *found_index where the entry lies.
[[nodiscard]] static Code FindForRemoval(KeyedFile& f, int k, const SearchPair& pair, Level* levels,
                                         int* depth, int* found_level, int* found_index) {
  PartDescriptor& d = f.parts[k];
  *depth = 0;
  *found_level = -1;
  for (int32_t page = d.root; page != 0;) {
    if (*depth >= kMaxDepth) return kIsamDamaged;
    PageBuffer* pb;
    Code c = GetPage(f, k, page, &pb);
    if (c) return c;
    int hi, mid;
    if (*found_level < 0 && SearchPage(d, pb->image(), pair, &hi, &mid)) {
      *found_level = *depth;
      *found_index = mid;
      hi = mid - 1;
    } else if (*found_level >= 0) {
      hi = pb->image().count;  // down the rightmost path to the predecessor
    }
    levels[(*depth)++] = Level{page, hi};
    page = pb->image().entries[hi].child;
  }
  return *found_level < 0 ? kIsamNoSuchEntry : 0;
}

[[nodiscard]] static Code Rebalance(KeyedFile& f, int k, const Level* levels, int depth);

Code RemoveEntry(KeyedFile& f, int k, int32_t ref, std::string_view key) {
  PartDescriptor& d = f.parts[k];
  d.position_valid = false;
  Level levels[kMaxDepth];
  int depth = 0, found_level = -1, found_index = 0;
  Code c = FindForRemoval(f, k, MakePair(key, ref), levels, &depth, &found_level, &found_index);
  if (c) return c;
  PageBuffer *leaf, *holder;
  if ((c = GetPage(f, k, levels[depth - 1].page, &leaf))) return c;
  if (found_level == depth - 1) {
    RemoveFromPage(leaf->image(), found_index);
  } else {
    if ((c = GetPage(f, k, levels[found_level].page, &holder))) return c;
    IndexEntry& e = holder->image().entries[found_index];
    const IndexEntry& pred = leaf->image().entries[leaf->image().count];
    e.ref = pred.ref;
    std::memcpy(e.key, pred.key, sizeof e.key);
    leaf->image().count = static_cast<uint16_t>(leaf->image().count - 1);
    Cache().MarkDirty(holder);
  }
  Cache().MarkDirty(leaf);
  // From here on the entry is gone: a failure leaves the tree unbalanced.
  if ((c = Rebalance(f, k, levels, depth))) {
    f.structure_broken = true;
    return c;
  }
  d.entry_count -= 1;
  d.header_dirty = true;
  return 0;
}

// Fixes underflows from the leaf up and collapses an empty root.
static Code Rebalance(KeyedFile& f, int k, const Level* levels, int depth) {
  PartDescriptor& d = f.parts[k];
  Code c;
  for (int L = depth - 1; L >= 1; --L) {
    PageBuffer* pb;
    if ((c = GetPage(f, k, levels[L].page, &pb))) return c;
    if (pb->image().count >= kMinEntries) break;
    bool shrank = false;
    if ((c = FixUnderflow(f, k, levels, L, &shrank))) return c;
    if (!shrank) break;
  }
  PageBuffer* root;
  if ((c = GetPage(f, k, d.root, &root))) return c;
  if (root->image().count == 0) {
    int32_t old = d.root;
    d.root = root->image().entries[0].child;
    Cache().Release(root);
    if ((c = FreeSlot(f, k, old))) return c;
  }
  return 0;
}

}  // namespace stockhand
