// Changes of the B-trees: insertion with redistribution and splitting, removal with borrowing
// and merging. They keep the invariants B1..B6 listed in index_tree.cpp; a failure after the
// first change in memory marks the file's structure broken (see KeyedFile).
#include <cstdint>
#include <cstring>

#include "isam/index_tree.h"

namespace stockhand {
namespace {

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
  Code c = GetIndexPage(f, k, levels[L].page, &pb);
  if (c) return c;
  *more = false;
  if (pb->image().count < kMaxEntries) {
    InsertInPage(pb->image(), levels[L].index, pending);
    IndexCache().MarkDirty(pb, levels[L].index + 1);
    return 0;
  }
  if (L > 0) {
    PageBuffer* parent;
    if ((c = GetIndexPage(f, k, levels[L - 1].page, &parent))) return c;
    int pi = levels[L - 1].index;
    bool right = pi < parent->image().count;
    int sep = right ? pi + 1 : pi;
    int32_t sib_page = parent->image().entries[right ? pi + 1 : pi - 1].child;
    PageBuffer* sib;
    if ((c = GetIndexPage(f, k, sib_page, &sib))) return c;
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
      int left_count = right ? keep : give;
      // The left page keeps the entries it had before the new one (or its old ones, when the
      // new one is on the right), the right page's all move, and one separator is replaced.
      int left_unchanged = std::min(right ? levels[L].index : n, left_count);
      IndexEntry up = DealRun(run, left_count, left->image(), rightb->image(),
                              right ? sib_page : levels[L].page);
      parent->image().entries[sep] = up;
      IndexCache().MarkDirty(left, left_unchanged + 1);
      IndexCache().MarkDirty(rightb);
      IndexCache().MarkDirty(parent, sep);
      return 0;
    }
  }
  // Split: 31 entries stay, the 32nd goes up, 31 move to a new page.
  int32_t fresh_page;
  if ((c = AllocateSlot(f, k, &fresh_page))) return c;
  PageBuffer* fresh;
  if ((c = IndexCache().Get(&f, k, fresh_page, true, &fresh)) ||
      (c = GetIndexPage(f, k, levels[L].page, &pb))) {
    UndoAllocation(f, k, fresh_page);
    return c;
  }
  Run run;
  FullRun(pb->image(), levels[L].index, pending, run);
  pending = DealRun(run, kMinEntries, pb->image(), fresh->image(), fresh_page);
  // The page keeps its entries before the new one, as far as it keeps any.
  IndexCache().MarkDirty(pb, std::min(levels[L].index, kMinEntries) + 1);
  IndexCache().MarkDirty(fresh);
  *more = true;
  return 0;
}

// Fixes an underflowing page at levels[L] through its parent: borrow from a sibling with 32 or
// more entries, else merge with it. *parent_shrank is set after a merge.
[[nodiscard]] Code FixUnderflow(KeyedFile& f, int k, const Level* levels, int L,
                                bool* parent_shrank) {
  PageBuffer *pb, *parent, *sib;
  Code c = GetIndexPage(f, k, levels[L].page, &pb);
  if (c == 0) c = GetIndexPage(f, k, levels[L - 1].page, &parent);
  if (c) return c;
  int ci = levels[L - 1].index;
  bool right = ci < parent->image().count;
  int sep = right ? ci + 1 : ci;
  int32_t sib_page = parent->image().entries[right ? ci + 1 : ci - 1].child;
  if ((c = GetIndexPage(f, k, sib_page, &sib))) return c;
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
  // The left page keeps its entries (as many as it keeps), the right page's all move; the
  // parent's separator is replaced, or taken out with the entries after it moving up.
  const int left_had = left->image().count;
  if (s >= 32) {
    int left_count = right ? pb->image().count + m : s - m;
    parent->image().entries[sep] =
        DealRun(run, left_count, left->image(), rightb->image(), right_page);
    IndexCache().MarkDirty(parent, sep);
    IndexCache().MarkDirty(left, std::min(left_had, left_count) + 1);
    IndexCache().MarkDirty(rightb);
    *parent_shrank = false;
    return 0;
  }
  if (run.n > kMaxEntries) return kIsamDamaged;
  for (int i = 0; i < run.n; ++i) left->image().entries[i + 1] = run.e[i];
  left->image().count = static_cast<uint16_t>(run.n);
  IndexCache().MarkDirty(left, left_had + 1);
  RemoveFromPage(parent->image(), sep);
  IndexCache().MarkDirty(parent, sep);
  IndexCache().Release(rightb);
  *parent_shrank = true;
  return FreeSlot(f, k, right_page);
}

}  // namespace

Code InsertEntry(KeyedFile& f, int k, int32_t ref, std::string_view key) {
  PartDescriptor& d = f.parts[k];
  d.position_valid = false;
  if (d.entry_count == INT32_MAX) return kIsamDamaged;  // a header no real index can have
  SearchPair pair = MakePair(key, ref);
  Level levels[kMaxDepth];
  int depth = 0;
  Descent descent(f, k);
  for (int32_t page = d.root; page != 0;) {
    if (depth >= kMaxDepth) return kIsamDamaged;
    PageBuffer* pb;
    if (Code c = descent.Get(page, &pb)) return c;
    int hi, mid;
    if (SearchInPage(d, pb->image(), pair, &hi, &mid)) return kIsamDuplicate;
    levels[depth++] = Level{page, hi};
    page = pb->image().entries[hi].child;
    descent.Toward(pb, hi, page);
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
    if (c == 0 && (c = IndexCache().Get(&f, k, root, true, &pb))) UndoAllocation(f, k, root);
    if (c && depth > 0) f.structure_broken = true;
    if (c) return c;
    pb->image().count = 1;
    pb->image().entries[0] = IndexEntry{0, d.root, {}};
    pb->image().entries[1] = pending;
    IndexCache().MarkDirty(pb);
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
  Descent descent(f, k);
  for (int32_t page = d.root; page != 0;) {
    if (*depth >= kMaxDepth) return kIsamDamaged;
    PageBuffer* pb;
    if (Code c = descent.Get(page, &pb)) return c;
    int hi, mid;
    if (*found_level < 0 && SearchInPage(d, pb->image(), pair, &hi, &mid)) {
      *found_level = *depth;
      *found_index = mid;
      hi = mid - 1;
    } else if (*found_level >= 0) {
      hi = pb->image().count;  // down the rightmost path to the predecessor
    }
    levels[(*depth)++] = Level{page, hi};
    page = pb->image().entries[hi].child;
    descent.Toward(pb, hi, page);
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
  if ((c = GetIndexPage(f, k, levels[depth - 1].page, &leaf))) return c;
  if (found_level == depth - 1) {
    RemoveFromPage(leaf->image(), found_index);
    IndexCache().MarkDirty(leaf, found_index);
  } else {
    if ((c = GetIndexPage(f, k, levels[found_level].page, &holder))) return c;
    IndexEntry& e = holder->image().entries[found_index];
    const IndexEntry& pred = leaf->image().entries[leaf->image().count];
    e.ref = pred.ref;
    std::memcpy(e.key, pred.key, sizeof e.key);
    leaf->image().count = static_cast<uint16_t>(leaf->image().count - 1);
    IndexCache().MarkDirty(holder, found_index);
    IndexCache().MarkDirty(leaf, leaf->image().count + 1);  // its last entry went up
  }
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
    if ((c = GetIndexPage(f, k, levels[L].page, &pb))) return c;
    if (pb->image().count >= kMinEntries) break;
    bool shrank = false;
    if ((c = FixUnderflow(f, k, levels, L, &shrank))) return c;
    if (!shrank) break;
  }
  PageBuffer* root;
  if ((c = GetIndexPage(f, k, d.root, &root))) return c;
  if (root->image().count == 0) {
    int32_t old = d.root;
    d.root = root->image().entries[0].child;
    IndexCache().Release(root);
    if ((c = FreeSlot(f, k, old))) return c;
  }
  return 0;
}

}  // namespace stockhand
