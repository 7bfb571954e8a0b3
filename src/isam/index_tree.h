// Internal: the B-tree operations of one index, on a file whose status handling and locks the
// public wrappers (index_ops.cpp) take care of. Every function returns 0 or a status code.
#pragma once

#include <string>
#include <string_view>

#include "isam/keyed_file.h"

namespace stockhand {

// A search pair: a key (length byte and up to 30 characters, zero after the end) and a ref.
// The entries of an expanded page are zero after the end of their keys too (UnpackPage clears
// them, every new entry's key comes whole from a pair): the page search compares in words.
struct SearchPair {
  uint8_t key[31];
  int32_t ref;
};
SearchPair MakePair(std::string_view key, int32_t ref);
// Entry order: bytes as unsigned over the shorter length, then the shorter key first.
int CompareKeys(const uint8_t* a, const uint8_t* b);

// Shared by the walk and the changes: the page cache, a checked page fetch (10190 for a page
// number outside 1..pages used) and the binary search of a page (*hi: the entry just before the
// pair; true when the pair equals entry *mid).
PageCache& IndexCache();
// `guess`: a buffer that may hold the page (a child hint, page_cache.h), or -1.
[[nodiscard]] Code GetIndexPage(KeyedFile& f, int k, int32_t page, PageBuffer** out,
                                int32_t guess = -1);
bool SearchInPage(const PartDescriptor& d, const PageImage& pg, const SearchPair& p, int* hi,
                  int* mid);

// A way down an index from its root, for a search, an insertion or a removal: each page is asked
// of the cache with its parent's child hint as the guess (C5 in page_cache.h), the hint is set to
// the buffer found, and the next page's buffer and image start on their way into the processor's
// cache while the cache makes sure of them.
class Descent {
 public:
  Descent(KeyedFile& f, int k) : f_(f), k_(k) {}
  // GetIndexPage of the next page on the way.
  [[nodiscard]] Code Get(int32_t page, PageBuffer** out);
  // The way goes on to entry `index`'s child of `pb`, `child` (0: it ends here).
  void Toward(PageBuffer* pb, int index, int32_t child);

 private:
  KeyedFile& f_;
  int k_;
  int32_t* hint_ = nullptr;  // the parent page's hint for the page taken next
};

// Searches for the pair; leaves the position on the entry found, or on the entry before the
// pair (depth 0 when it lies before every entry). *found tells which.
[[nodiscard]] Code SearchIndex(KeyedFile& f, int k, const SearchPair& pair, bool* found,
                               int32_t* ref);
[[nodiscard]] Code NextEntry(KeyedFile& f, int k, int32_t& ref, std::string& key);
[[nodiscard]] Code PreviousEntry(KeyedFile& f, int k, int32_t& ref, std::string& key);
[[nodiscard]] Code SeekPair(KeyedFile& f, int k, int32_t& ref, std::string& key, int direction);
[[nodiscard]] Code InsertEntry(KeyedFile& f, int k, int32_t ref, std::string_view key);
[[nodiscard]] Code RemoveEntry(KeyedFile& f, int k, int32_t ref, std::string_view key);
// The entry at the top of the position's path.
[[nodiscard]] Code EntryAtPosition(KeyedFile& f, int k, int32_t& ref, std::string& key);

}  // namespace stockhand
