/*
 * Converts part and reorder records between structs and fixed little byte layouts, builds
 * blank-padded keys, and keeps a ring of thirty daily sales totals inside the part record. The
 * encoders and decoders share one set of offsets, so a change to a field must be made in both
 * directions. The sales functions work only on the struct in memory: a caller decodes a record,
 * records the sale, then encodes and stores it again. The ring position may be damaged when
 * decoded and is put right when the next sale is recorded.
 */
#include "inventory/records.h"

#include <algorithm>

#include "base/bytes.h"

namespace stockhand {
namespace {

// Field offsets of PartRecord.
constexpr int kPartFreeLink = 0;
constexpr int kPartOnReorderList = 4;
// A string field takes a length byte plus its capacity, so Location starts at 5 + 1 + 20 = 26.
// Changing a capacity moves the offsets after it and the record size.
constexpr int kPartNumberAt = 5;
constexpr int kPartLocation = 26;
constexpr int kPartDescription = 37;
constexpr int kPartQuantityAvailable = 68;
constexpr int kPartReorderQuantity = 70;
constexpr int kPartStockItemFlag = 72;
constexpr int kPartWholesalePrice = 74;
constexpr int kPartRetailPrice = 84;
constexpr int kPartCostPrice = 94;
constexpr int kPartHistorySlot = 104;
constexpr int kPartHistoryDay = 106;
constexpr int kPartHistorySold = 166;
// The last field ends at 226 + 10 = 236, which must equal kPartRecordSize.
constexpr int kPartDiscountPercent = 226;

// Field offsets of ReorderRecord.
constexpr int kReorderFreeLink = 0;
constexpr int kReorderPartNumber = 4;
constexpr int kReorderDescription = 25;
constexpr int kReorderDateFlagged = 56;
constexpr int kReorderQuantity = 58;

// Takes 32 bits so that the sum of two 16-bit values arrives intact: -32000 + -32000 is -64000 and
// becomes -32768.
int16_t Clamp16(int32_t v) {
  return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

// The ring index (0..29) of the current slot; 0 or a damaged value above 30 counts as slot 1.
int CurrentIndex(const PartRecord& part) {
  // Callers index the history arrays with this result unchecked, so both bounds matter: 30 gives
  // 29, and 31 gives 0.
  return (part.HistorySlot >= 1 && part.HistorySlot <= kHistorySlots) ? part.HistorySlot - 1 : 0;
}

}  // namespace

PartBytes EncodePartRecord(const PartRecord& part) {
  // Starting from zeros leaves no stray bytes, so equal records encode equally and can be compared
  // as bytes.
  PartBytes b{};
  uint8_t* p = b.data();
  PutU32(p + kPartFreeLink, part.FreeLink);
  PutU8(p + kPartOnReorderList, part.OnReorderList ? 1 : 0);
  PutShortString(p + kPartNumberAt, kPartNumberCapacity, part.PartNumber);
  PutShortString(p + kPartLocation, kLocationCapacity, part.Location);
  PutShortString(p + kPartDescription, kDescriptionCapacity, part.Description);
  PutI16(p + kPartQuantityAvailable, part.QuantityAvailable);
  PutI16(p + kPartReorderQuantity, part.ReorderQuantity);
  PutI16(p + kPartStockItemFlag, part.StockItemFlag);
  DecimalToBytes(part.WholesalePrice, p + kPartWholesalePrice);
  DecimalToBytes(part.RetailPrice, p + kPartRetailPrice);
  DecimalToBytes(part.CostPrice, p + kPartCostPrice);
  PutU16(p + kPartHistorySlot, part.HistorySlot);
  for (int i = 0; i < kHistorySlots; ++i) {
    // Two bytes per slot: the day of slot 30 lies at 106 + 58 = 164 and ends just before the sales
    // at 166.
    PutU16(p + kPartHistoryDay + 2 * i, part.HistoryDay[i]);
    PutI16(p + kPartHistorySold + 2 * i, part.HistorySold[i]);
  }
  DecimalToBytes(part.DiscountPercent, p + kPartDiscountPercent);
  return b;
}

PartRecord DecodePartRecord(const uint8_t* p) {
  PartRecord part;
  part.FreeLink = GetU32(p + kPartFreeLink);
  // A nonzero byte other than 1 also reads as true, and is written back as 1.
  part.OnReorderList = GetU8(p + kPartOnReorderList) != 0;
  part.PartNumber = GetShortString(p + kPartNumberAt, kPartNumberCapacity);
  part.Location = GetShortString(p + kPartLocation, kLocationCapacity);
  part.Description = GetShortString(p + kPartDescription, kDescriptionCapacity);
  part.QuantityAvailable = GetI16(p + kPartQuantityAvailable);
  part.ReorderQuantity = GetI16(p + kPartReorderQuantity);
  part.StockItemFlag = GetI16(p + kPartStockItemFlag);
  part.WholesalePrice = DecimalFromBytes(p + kPartWholesalePrice);
  part.RetailPrice = DecimalFromBytes(p + kPartRetailPrice);
  part.CostPrice = DecimalFromBytes(p + kPartCostPrice);
  // Kept as stored, even when out of range; CurrentIndex deals with that.
  part.HistorySlot = GetU16(p + kPartHistorySlot);
  for (int i = 0; i < kHistorySlots; ++i) {
    part.HistoryDay[i] = GetU16(p + kPartHistoryDay + 2 * i);
    part.HistorySold[i] = GetI16(p + kPartHistorySold + 2 * i);
  }
  part.DiscountPercent = DecimalFromBytes(p + kPartDiscountPercent);
  return part;
}

ReorderBytes EncodeReorderRecord(const ReorderRecord& entry) {
  ReorderBytes b{};
  uint8_t* p = b.data();
  PutU32(p + kReorderFreeLink, entry.FreeLink);
  PutShortString(p + kReorderPartNumber, kPartNumberCapacity, entry.PartNumber);
  PutShortString(p + kReorderDescription, kDescriptionCapacity, entry.Description);
  PutU16(p + kReorderDateFlagged, entry.DateFlagged);
  PutI16(p + kReorderQuantity, entry.ReorderQuantity);
  return b;
}

ReorderRecord DecodeReorderRecord(const uint8_t* p) {
  ReorderRecord entry;
  entry.FreeLink = GetU32(p + kReorderFreeLink);
  entry.PartNumber = GetShortString(p + kReorderPartNumber, kPartNumberCapacity);
  entry.Description = GetShortString(p + kReorderDescription, kDescriptionCapacity);
  entry.DateFlagged = GetU16(p + kReorderDateFlagged);
  entry.ReorderQuantity = GetI16(p + kReorderQuantity);
  return entry;
}

// width must not be negative, as the cast would turn it into a huge size. Empty text gives a key
// of blanks.
std::string MakeKey(std::string_view text, int width) {
  std::string key(text.substr(0, static_cast<size_t>(width)));
  key.resize(static_cast<size_t>(width), ' ');
  return key;
}

void RecordDailySale(PartRecord& part, DayNumber day, int16_t quantity) {
  int current = CurrentIndex(part);
  // Stored before the early returns below, so a slot number of 0 or 31 is replaced by 1 whichever
  // branch is taken.
  part.HistorySlot = static_cast<uint16_t>(current + 1);
  DayNumber latest = part.HistoryDay[current];
  if (day == latest) {
    part.HistorySold[current] = Clamp16(part.HistorySold[current] + quantity);
    return;
  }
  if (day < latest) {
    // The system date was set back. The ring only moves forward, so the current slot keeps its
    // day. The sale joins the slot of its own day when the ring still holds that day, and
    // otherwise the current slot: either way it stays in the thirty-day total, and nothing that
    // was recorded before is replaced.
    int target = current;
    for (int i = 0; i < kHistorySlots; ++i) {
      if (part.HistoryDay[i] == day) target = i;
    }
    part.HistorySold[target] = Clamp16(part.HistorySold[target] + quantity);
    return;
  }
  // One new slot per calendar day, each cleared, so that days without sales hold 0; a gap of 30
  // days or more clears the whole ring.
  while (part.HistoryDay[current] < day) {
    // Slot 30 is followed by slot 1: (29 + 1) % 30 = 0. The loop takes one step per day, so a new
    // part, whose day is 0, takes 40000 steps to reach day 40000 and ends in slot 11.
    int next = (current + 1) % kHistorySlots;
    part.HistoryDay[next] = static_cast<DayNumber>(part.HistoryDay[current] + 1);
    part.HistorySold[next] = 0;
    current = next;
  }
  part.HistorySlot = static_cast<uint16_t>(current + 1);
  // Plain assignment is enough, because the loop has just cleared this slot and quantity already
  // fits 16 bits.
  part.HistorySold[current] = quantity;
}

void ThirtyDaySales(const PartRecord& part, bool& alert, int16_t& total) {
  // Thirty slots of 32767 add up to 983010, which needs the wider type; clamping only the final
  // sum lets returns offset sales first.
  int32_t sum = 0;
  for (int16_t sold : part.HistorySold) sum += sold;
  total = Clamp16(sum);
  alert = part.StockItemFlag > 0 && total > part.StockItemFlag;
}

}  // namespace stockhand
