// A part as one row of CSV, and back.
//
// The columns, by their header names:
//   PartNumber       the number without its trailing blanks ("1-ABC"); a bare class prefix such as
//                    "3-" is a system record, stored unpadded as the program stores it
//   Description, Location
//   QuantityAvailable, ReorderQuantity, StockItemFlag        whole numbers, -32768..32767
//   WholesalePrice, RetailPrice, CostPrice, DiscountPercent  decimal text, every digit kept
//   OnReorderList    1 or 0; empty: 1 when the quantity is at or below the reorder level
//   DateFlagged, FlaggedLevel  the REORDER entry's date (YYYY-MM-DD) and level; empty when the
//                    part has no entry (on import: today and the part's reorder level)
//   HistorySlot, Day1..Day30, Sold1..Sold30  the thirty-day sales ring: slot numbers 1..30, each
//                    slot's date (empty for a slot never used) and quantity sold
// Text is UTF-8 in the CSV and code page 437 in the records. On import the header names the
// columns (any order, any subset with PartNumber); an empty field is 0, an empty text or an
// unused day; a column that is not there keeps the part's value (or a new part's default).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inventory/records.h"

namespace stockhand {

// The header row of an export: every column in the order above.
std::vector<std::string> PartHeader();

// The export row of `part`; `entry` is its REORDER entry or nullptr.
std::vector<std::string> PartRow(const PartRecord& part, const ReorderRecord* entry);

// What a row says about the part's REORDER entry.
struct ReorderWish {
  bool flag_given = false;  // OnReorderList was there and not empty
  bool flag = false;
  bool date_given = false;
  DayNumber date = 0;
  bool level_given = false;
  int16_t level = 0;
};

class PartRowReader {
 public:
  // Learns the columns from the header row; "" or why it cannot be used.
  std::string SetHeader(const std::vector<std::string>& header);
  // The row's part number as stored (upper case, blank-padded to 20, a system prefix unpadded),
  // or "" with `error` set.
  std::string Number(const std::vector<std::string>& row, std::string& error) const;
  // Sets every field the row holds on `part`; "" or what is wrong with the row (then `part` and
  // `wish` are not to be used).
  std::string Apply(const std::vector<std::string>& row, PartRecord& part, ReorderWish& wish) const;

 private:
  std::vector<int> column_of_;  // for each known column, its place in the row or -1
  size_t width_ = 0;
};

// The exact decimal text of a Decimal ("12.5", "-0.003", "0"), read back to the same bytes by
// DecimalParse for every normalised value.
std::string ExactDecimalText(const Decimal& value);

}  // namespace stockhand
