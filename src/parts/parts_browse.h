// The parts browse: the pick list that Search/Sell opens over one PARTS index.
//
// It shows the parts between two keys, one per row in a framed window (rows 5 to 23, the
// column header on row 4), over the index browser (isam/index_browser.h). END picks the part
// under the highlight, "S" or "s" turns the line into a special order item, Esc returns with a
// beep; Enter starts the list again at the highlighted part; F1, F2, F5, F8, F9 and F10 beep and
// stay. Left and Right scroll the rows and the header together by up to 52 columns.
//
// A part whose record is locked by another station shows the "**   " filler and cannot be
// picked. A part picked is the record as it is on file now: when the record under the entry was
// replaced meanwhile (its key is no longer the entry's) the list is started again there, so a
// changed part is never taken for the one the operator saw.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "inventory/records.h"
#include "isam/index_browser.h"
#include "shell/shell.h"

namespace stockhand {

enum class BrowseResult { Picked = 0, NothingPicked = 1, SpecialOrderChosen = 2 };

// Browse commands the parts browse adds to the key table.
inline constexpr int kBrowseF10 = 28;
inline constexpr int kBrowseF1 = 29;
inline constexpr int kBrowseF2 = 30;
inline constexpr int kBrowsePick = 31;     // End
inline constexpr int kBrowseSpecial = 32;  // s, S
inline constexpr int kBrowseF5 = 33;
inline constexpr int kBrowseF8 = 36;
inline constexpr int kBrowseF9 = 37;

inline constexpr int kBrowseFirstScreenRow = 5;
inline constexpr int kBrowseScreenRows = 19;
inline constexpr int kBrowseRowWidth = 78;
inline constexpr int kBrowseMaxShift = 52;
inline constexpr std::string_view kBrowseHeader =
    "     Part Number                 Part Description           Location   Quantity";
inline constexpr std::string_view kBrowseKeysLine =
    "Use ARROWS to Select and push END, Push \"S\" for SPECIAL ORDER or ESC to Quit.";

// The start-up step that gives the browse its keys: F1 29, F2 30, End 31, s and S 32, F5 33,
// F8 36, F9 37, F10 28.
void RegisterBrowseKeys(IndexBrowserSetup& setup);

// The text of one row: a blank, the part number padded to 25, the description to 35, the
// location to 10 and the quantity to 10 (81 characters; longer fields are not cut); a row
// whose record is locked (ref -1): "**   " repeated to at least 113 characters.
std::string BrowseRowText(const BrowseRow& row, const PartRecord& part);

class PartsBrowser {
 public:
  PartsBrowser(Shell& shell, IndexBrowserSetup& setup, KeyedFile* parts)
      : shell_(shell), setup_(setup), parts_(parts) {}

  // Browses key `key_number` (1 part number, 2 description) between `low` and `high` from
  // `start_key`. On Picked, `part` and `ref` hold the chosen part as read from PARTS; start_key
  // is left on the entry under the highlight. A disk error: "Disk error, aborting. " and the
  // program ends with "ISAM error <code>  at location 300".
  BrowseResult Browse(PartRecord& part, int32_t& ref, std::string_view low, std::string_view high,
                      std::string& start_key, int key_number);

 private:
  struct CachedRow {
    int32_t ref = -2;
    int shift = 0;
    bool highlighted = false;
  };
  void ShowBrowseRow(BrowseRow& row, int index, int first_row, bool highlighted, int& shift);
  bool StillTheEntry(const PartRecord& part, const std::string& key, int key_number) const;

  Shell& shell_;
  IndexBrowserSetup& setup_;
  KeyedFile* parts_;
  std::array<CachedRow, kBrowseScreenRows> cache_{};
};

}  // namespace stockhand
