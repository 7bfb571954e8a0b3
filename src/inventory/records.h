// The records of PARTS and REORDER, their keys, and the thirty-day sales ring of every part.
//
// PartRecord and ReorderRecord are plain values; EncodePartRecord / DecodePartRecord (and the
// reorder pair) turn them into the exact bytes of the files and back, field by field. Strings
// are written with their length byte and zero bytes after the last character; a damaged length
// byte is clamped to the field's capacity when read, so decoding never reads past a field.
//
// PartRecord, 236 bytes:
//   OFFSET SIZE DESCRIPTION
//     0     4   FreeLink: 0 in every live record (the engine's free-chain link once removed)
//     4     1   OnReorderList: 1 while the part has an entry in REORDER
//     5    21   PartNumber: string[20], class prefix plus number, upper case, blank-padded to 20
//    26    11   Location: string[10]
//    37    31   Description: string[30]
//    68     2   QuantityAvailable: signed 16-bit
//    70     2   ReorderQuantity: signed 16-bit reorder level, -1 = no reordering
//    72     2   StockItemFlag: signed 16-bit stock-alert threshold, 0 or less = no alert
//    74    10   WholesalePrice: Decimal
//    84    10   RetailPrice: Decimal
//    94    10   CostPrice: Decimal
//   104     2   HistorySlot: current ring slot 1..30 (0, never set, counts as 1)
//   106    60   HistoryDay: 30 x DayNumber, slots 1..30
//   166    60   HistorySold: 30 x signed 16-bit, slots 1..30
//   226    10   DiscountPercent: Decimal
//
// ReorderRecord, 60 bytes:
//   OFFSET SIZE DESCRIPTION
//     0     4   FreeLink: as in PartRecord
//     4    21   PartNumber: string[20], copied from the part (already blank-padded)
//    25    31   Description: string[30], copied from the part
//    56     2   DateFlagged: DayNumber, Today when the entry was made
//    58     2   ReorderQuantity: signed 16-bit, the part's level when the entry was made
//
// Keys: PARTS key 1 = MakeKey(PartNumber, 20), unique; key 2 = MakeKey(Description, 30),
// duplicates allowed. REORDER key 1 = the stored PartNumber (20 characters), unique.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "decimal/decimal.h"
#include "inventory/day_numbers.h"

namespace stockhand {

inline constexpr int kPartRecordSize = 236;
inline constexpr int kReorderRecordSize = 60;
inline constexpr int kPartNumberCapacity = 20;
inline constexpr int kLocationCapacity = 10;
inline constexpr int kDescriptionCapacity = 30;
inline constexpr int kHistorySlots = 30;

// Key numbers and widths of the two files.
inline constexpr int kPartNumberKey = 1;
inline constexpr int kDescriptionKey = 2;
inline constexpr int kPartNumberKeyWidth = 20;
inline constexpr int kDescriptionKeyWidth = 30;
inline constexpr int kReorderKey = 1;

struct PartRecord {
  uint32_t FreeLink = 0;
  bool OnReorderList = false;
  std::string PartNumber;
  std::string Location;
  std::string Description;
  int16_t QuantityAvailable = 0;
  int16_t ReorderQuantity = 0;
  int16_t StockItemFlag = 0;
  Decimal WholesalePrice{};
  Decimal RetailPrice{};
  Decimal CostPrice{};
  uint16_t HistorySlot = 0;
  // Index 0 is slot 1, index 29 slot 30.
  std::array<DayNumber, kHistorySlots> HistoryDay{};
  std::array<int16_t, kHistorySlots> HistorySold{};
  Decimal DiscountPercent{};
};

struct ReorderRecord {
  uint32_t FreeLink = 0;
  std::string PartNumber;
  std::string Description;
  DayNumber DateFlagged = 0;
  int16_t ReorderQuantity = 0;
};

using PartBytes = std::array<uint8_t, kPartRecordSize>;
using ReorderBytes = std::array<uint8_t, kReorderRecordSize>;

// Strings longer than their capacity are cut to it.
PartBytes EncodePartRecord(const PartRecord& part);
PartRecord DecodePartRecord(const uint8_t* bytes);  // reads kPartRecordSize bytes
ReorderBytes EncodeReorderRecord(const ReorderRecord& entry);
ReorderRecord DecodeReorderRecord(const uint8_t* bytes);  // reads kReorderRecordSize bytes

// The text followed by blanks up to `width`; a longer text is cut to `width`.
std::string MakeKey(std::string_view text, int width);

// Records `quantity` sold (negative for a return) on `day` in the part's ring of 30 daily slots.
// A later day moves the ring forward one slot per day, clearing each slot it enters; a day earlier
// than the current slot's (the system date set back) is added to the slot of that day while the
// ring still holds it, else to the current slot, so no recorded sale is ever dropped. Sums are
// held at the 16-bit limits rather than wrapping.
void RecordDailySale(PartRecord& part, DayNumber day, int16_t quantity);

// total := the sum of the 30 slots (held at the 16-bit limits rather than wrapping);
// alert := StockItemFlag > 0 and total > StockItemFlag.
void ThirtyDaySales(const PartRecord& part, bool& alert, int16_t& total);

}  // namespace stockhand
