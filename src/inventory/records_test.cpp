/*
 * Checks the record layouts against bytes built by hand, then key padding, the daily sales ring
 * and the thirty-day total. SamplePart and SamplePartBytes describe the same record independently,
 * so an offset error made alike in encoder and decoder still shows. The ring tests start from
 * RingEndingAt, which fills the ring with consecutive days and gives each slot a distinct
 * quantity, so that a slot wrongly cleared or moved can be recognised. They need no files or
 * engine, only values in memory.
 */
#include "inventory/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "inventory/test_support.h"

namespace stockhand {
namespace {

using namespace stockhand::testing;

// Ten ascending bytes, 0x10 to 0x19 for a first byte of 0x10, so a decimal that is shifted,
// reversed or swapped with another differs. They are compared as bytes and not as amounts.
Decimal Bytes10(uint8_t first) {
  Decimal d{};
  for (int i = 0; i < kDecimalBytes; ++i) d.bytes[i] = static_cast<uint8_t>(first + i);
  return d;
}

PartRecord SamplePart() {
  PartRecord p;
  // Four different bytes, so a wrong byte order cannot pass: the low byte 0x01 comes first in the
  // file.
  p.FreeLink = 0x04030201;
  p.OnReorderList = true;
  p.PartNumber = "3-AB12              ";
  p.Location = "SHELF 9";
  p.Description = "BRAKE PAD";
  p.QuantityAvailable = -2;
  p.ReorderQuantity = 0x0105;
  p.StockItemFlag = -1;
  p.WholesalePrice = Bytes10(0x10);
  p.RetailPrice = Bytes10(0x20);
  p.CostPrice = Bytes10(0x30);
  p.HistorySlot = 7;
  for (int i = 0; i < kHistorySlots; ++i) {
    // Day numbers above 32767 show that the field is unsigned; read as signed, 46000 would be
    // -19536. The sales run from -3 to 26 and so include negative values.
    p.HistoryDay[i] = static_cast<DayNumber>(46000 + i);
    p.HistorySold[i] = static_cast<int16_t>(i - 3);
  }
  p.DiscountPercent = Bytes10(0x40);
  return p;
}

// The bytes of SamplePart written out from the layout table, one field at a time.
std::vector<uint8_t> SamplePartBytes() {
  // The sizes and offsets here are literal numbers on purpose of independence: taken from the
  // constants in the code under test, they would move along with a mistake there.
  std::vector<uint8_t> b(236, 0);
  b[0] = 0x01, b[1] = 0x02, b[2] = 0x03, b[3] = 0x04;
  b[4] = 1;
  PutText(b, 5, "3-AB12              ");
  PutText(b, 26, "SHELF 9");
  PutText(b, 37, "BRAKE PAD");
  // -2 is 0xFFFE in two's complement, stored low byte first as FE FF.
  b[68] = 0xFE, b[69] = 0xFF;
  b[70] = 0x05, b[71] = 0x01;
  b[72] = 0xFF, b[73] = 0xFF;
  for (int i = 0; i < 10; ++i) {
    b[74 + i] = static_cast<uint8_t>(0x10 + i);
    b[84 + i] = static_cast<uint8_t>(0x20 + i);
    b[94 + i] = static_cast<uint8_t>(0x30 + i);
    b[226 + i] = static_cast<uint8_t>(0x40 + i);
  }
  b[104] = 7;
  for (int i = 0; i < 30; ++i) {
    // For i = 0, 46000 is 0xB3B0 and is stored as B0 B3; the sale of -3 below is 0xFFFD, stored as
    // FD FF.
    uint16_t day = static_cast<uint16_t>(46000 + i);
    b[106 + 2 * i] = static_cast<uint8_t>(day & 0xFF);
    b[107 + 2 * i] = static_cast<uint8_t>(day >> 8);
    uint16_t sold = static_cast<uint16_t>(i - 3);
    b[166 + 2 * i] = static_cast<uint8_t>(sold & 0xFF);
    b[167 + 2 * i] = static_cast<uint8_t>(sold >> 8);
  }
  return b;
}

TEST(PartRecordLayout, EncodesEveryFieldAtItsOffset) {
  PartBytes got = EncodePartRecord(SamplePart());
  std::vector<uint8_t> want = SamplePartBytes();
  // Fatal, because the loop below indexes got by the size of want.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "offset " << i;
}

TEST(PartRecordLayout, DecodesHandBuiltBytesAndReencodesThemUnchanged) {
  std::vector<uint8_t> bytes = SamplePartBytes();
  PartRecord p = DecodePartRecord(bytes.data());
  PartRecord want = SamplePart();
  EXPECT_EQ(p.FreeLink, want.FreeLink);
  EXPECT_TRUE(p.OnReorderList);
  EXPECT_EQ(p.PartNumber, want.PartNumber);
  EXPECT_EQ(p.Location, want.Location);
  EXPECT_EQ(p.Description, want.Description);
  EXPECT_EQ(p.QuantityAvailable, -2);
  EXPECT_EQ(p.ReorderQuantity, 0x0105);
  EXPECT_EQ(p.StockItemFlag, -1);
  EXPECT_TRUE(DecimalSameBytes(p.WholesalePrice, want.WholesalePrice));
  EXPECT_TRUE(DecimalSameBytes(p.RetailPrice, want.RetailPrice));
  EXPECT_TRUE(DecimalSameBytes(p.CostPrice, want.CostPrice));
  EXPECT_TRUE(DecimalSameBytes(p.DiscountPercent, want.DiscountPercent));
  EXPECT_EQ(p.HistorySlot, 7);
  EXPECT_EQ(p.HistoryDay, want.HistoryDay);
  EXPECT_EQ(p.HistorySold, want.HistorySold);
  // Encoding again also covers the unused string tails, which the field comparisons above cannot
  // see.
  PartBytes again = EncodePartRecord(p);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin()));
}

TEST(PartRecordLayout, DamagedLengthBytesAreClampedToTheField) {
  // The filler is nonzero, so text read beyond a field would be made of Z characters and show up
  // as extra length.
  std::vector<uint8_t> b(236, 'Z');
  b[5] = 200;   // PartNumber claims 200 characters
  // 11 is the smallest invalid length here, which catches a limit that is off by one.
  b[26] = 11;   // Location one past its capacity
  b[37] = 255;  // Description
  PartRecord p = DecodePartRecord(b.data());
  EXPECT_EQ(p.PartNumber.size(), 20u);
  EXPECT_EQ(p.Location.size(), 10u);
  EXPECT_EQ(p.Description.size(), 30u);
}

TEST(ReorderRecordLayout, EncodesAndDecodesHandBuiltBytes) {
  ReorderRecord r;
  r.PartNumber = "8-XYZ               ";
  r.Description = "WIPER BLADE 18 INCH";
  r.DateFlagged = 0xB3A0;
  r.ReorderQuantity = -1;
  std::vector<uint8_t> want(60, 0);
  PutText(want, 4, "8-XYZ               ");
  PutText(want, 25, "WIPER BLADE 18 INCH");
  want[56] = 0xA0, want[57] = 0xB3;
  want[58] = 0xFF, want[59] = 0xFF;
  ReorderBytes got = EncodeReorderRecord(r);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "offset " << i;

  // Changed only after the comparison above, which expects the zero link of a live record.
  want[0] = 9;  // a removed slot's free link
  ReorderRecord back = DecodeReorderRecord(want.data());
  EXPECT_EQ(back.FreeLink, 9u);
  EXPECT_EQ(back.PartNumber, r.PartNumber);
  EXPECT_EQ(back.Description, r.Description);
  EXPECT_EQ(back.DateFlagged, 0xB3A0);
  EXPECT_EQ(back.ReorderQuantity, -1);
}

// The cases cover a short text, an empty one, one of exactly 20 characters that must stay as it
// is, and 35 characters cut to 30.
TEST(MakeKey, PadsOrCutsToTheWidth) {
  struct Case {
    std::string_view text;
    int width;
    std::string want;
  } cases[] = {
      {"1-", 20, "1-" + std::string(18, ' ')},
      {"", 20, std::string(20, ' ')},
      {"12345678901234567890", 20, "12345678901234567890"},
      {"123456789012345678901234567890ABCDE", 30, "123456789012345678901234567890"},
      {"BRAKE PAD", 30, "BRAKE PAD" + std::string(21, ' ')},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeKey(c.text, c.width), c.want) << c.text;
}

// A part whose ring holds `days` consecutive days ending at slot `slot` on day `last`, slot k
// having sold k units (so every slot's content is recognisable).
PartRecord RingEndingAt(int slot, DayNumber last) {
  PartRecord p;
  p.HistorySlot = static_cast<uint16_t>(slot);
  for (int back = 0; back < kHistorySlots; ++back) {
    // In C++ the remainder of a negative number is negative, hence the added 30. For slot 4 and
    // back 5, 4 - 1 - 5 = -2 becomes 28, which is slot 29, holding the day last - 5.
    int index = ((slot - 1 - back) % kHistorySlots + kHistorySlots) % kHistorySlots;
    p.HistoryDay[index] = static_cast<DayNumber>(last - back);
    p.HistorySold[index] = static_cast<int16_t>(index + 1);
  }
  return p;
}

int SumSold(const PartRecord& p) {
  return std::accumulate(p.HistorySold.begin(), p.HistorySold.end(), 0);
}

TEST(RecordDailySale, SameDayAddsToTheCurrentSlot) {
  PartRecord p = RingEndingAt(4, 40000);
  RecordDailySale(p, 40000, 5);
  EXPECT_EQ(p.HistorySlot, 4);
  EXPECT_EQ(p.HistorySold[3], 4 + 5);
  RecordDailySale(p, 40000, -2);  // a return
  EXPECT_EQ(p.HistorySold[3], 4 + 5 - 2);
}

TEST(RecordDailySale, SlotZeroCountsAsSlotOne) {
  // A default part has HistorySlot 0; the sale must join index 0 and also store the slot number as
  // 1.
  PartRecord p;
  p.HistoryDay[0] = 40000;
  p.HistorySold[0] = 3;
  RecordDailySale(p, 40000, 2);
  EXPECT_EQ(p.HistorySlot, 1);
  EXPECT_EQ(p.HistorySold[0], 5);
}

TEST(RecordDailySale, LaterDaysAdvanceOneSlotPerDayAndClearSkippedDays) {
  struct Case {
    int slot;
    int days_later;
    int want_slot;
  } cases[] = {{5, 3, 8}, {30, 1, 1}, {29, 3, 2}, {1, 29, 30}};
  // The cases step within the ring (5 to 8), wrap directly from 30 to 1, cross the end midway (29,
  // 30, 1, 2), and go as far as possible without re-entering the starting slot (1 to 30).
  for (const Case& c : cases) {
    PartRecord p = RingEndingAt(c.slot, 40000);
    RecordDailySale(p, static_cast<DayNumber>(40000 + c.days_later), 7);
    ASSERT_EQ(p.HistorySlot, c.want_slot) << c.slot << "+" << c.days_later;
    for (int k = 1; k <= c.days_later; ++k) {
      int index = (c.slot - 1 + k) % kHistorySlots;
      EXPECT_EQ(p.HistoryDay[index], 40000 + k);
      // Only the day of the sale holds 7; the skipped days must read 0 instead of the sales of a
      // month earlier.
      EXPECT_EQ(p.HistorySold[index], k == c.days_later ? 7 : 0) << "slot " << index + 1;
    }
    // Slots not entered keep their sales.
    int untouched = (c.slot - 1 + c.days_later + 1) % kHistorySlots;
    // The slot after the new current one holds the oldest day left. From slot 5, three days on,
    // that is slot 9, still with 9 sold. After 29 days it would be the starting slot itself.
    if (c.days_later < 29) {
      EXPECT_EQ(p.HistorySold[untouched], untouched + 1);
    }
  }
}

TEST(RecordDailySale, GapOfThirtyDaysOrMoreClearsTheWholeRing) {
  // A gap of 30 goes round once and ends in slot 12 again, 31 ends in slot 13, and 400 goes round
  // thirteen times and ends in slot 22.
  for (int gap : {30, 31, 400}) {
    PartRecord p = RingEndingAt(12, 40000);
    DayNumber day = static_cast<DayNumber>(40000 + gap);
    RecordDailySale(p, day, 2);
    EXPECT_EQ(SumSold(p), 2) << gap;
    int current = p.HistorySlot - 1;
    for (int back = 0; back < kHistorySlots; ++back) {
      int index = (current - back + kHistorySlots) % kHistorySlots;
      // Checking the days as well as the sum shows that the ring again holds thirty consecutive
      // days ending at the sale.
      EXPECT_EQ(p.HistoryDay[index], day - back) << gap;
    }
  }
}

TEST(RecordDailySale, RingCrossesTheSignedBoundaryOfDayNumbers) {
  PartRecord p = RingEndingAt(3, 32766);
  // The step from 32766 to 32769 passes 32767. Compared as signed 16-bit values, the new day would
  // be -32767 and be taken for an earlier one, leaving the slot at 3.
  RecordDailySale(p, 32769, 1);
  EXPECT_EQ(p.HistorySlot, 6);
  EXPECT_EQ(p.HistoryDay[5], 32769);
}

// The system date set back: the sale lands on its own day while the ring holds it, otherwise on
// the current slot; the current slot keeps its day and nothing recorded is lost.
TEST(RecordDailySale, EarlierDayLosesNoRecordedSale) {
  struct Case {
    int days_back;
    int want_index;  // slot (0-based) that takes the sale
  } cases[] = {{1, 8}, {9, 0}, {10, 29}, {29, 10}, {30, 9}, {500, 9}};
  // The ring holds days 39971 to 40000 with the current slot at index 9. Ten days back wraps to
  // index 29, and 29 days back is the oldest, at index 10. Days 30 and 500 back are gone, so the
  // sale falls to index 9.
  for (const Case& c : cases) {
    PartRecord p = RingEndingAt(10, 40000);
    PartRecord before = p;
    RecordDailySale(p, static_cast<DayNumber>(40000 - c.days_back), 6);
    EXPECT_EQ(p.HistorySlot, 10) << c.days_back;
    // The whole day array is compared, because a late sale must not relabel any slot.
    EXPECT_EQ(p.HistoryDay, before.HistoryDay) << c.days_back;
    EXPECT_EQ(SumSold(p), SumSold(before) + 6) << c.days_back;
    EXPECT_EQ(p.HistorySold[c.want_index], before.HistorySold[c.want_index] + 6) << c.days_back;
  }
}

TEST(RecordDailySale, SumsStopAtTheSixteenBitLimits) {
  PartRecord p = RingEndingAt(1, 40000);
  // Slot 1 already holds 1, so the sum is 32768, one above the limit.
  RecordDailySale(p, 40000, 32767);
  EXPECT_EQ(p.HistorySold[0], 32767);
  p.HistorySold[0] = -32000;
  RecordDailySale(p, 40000, -32000);
  EXPECT_EQ(p.HistorySold[0], -32768);
}

TEST(RecordDailySale, DamagedSlotNumberIsTakenAsSlotOne) {
  PartRecord p = RingEndingAt(1, 40000);
  // 31 is the first value above the range; read as slot 1, the next day then moves to slot 2.
  p.HistorySlot = 31;
  RecordDailySale(p, 40001, 4);
  EXPECT_EQ(p.HistorySlot, 2);
  EXPECT_EQ(p.HistorySold[1], 4);
}

TEST(ThirtyDaySales, AlertOnlyAboveAPositiveThreshold) {
  struct Case {
    int16_t flag;
    int16_t sold_in_ring;
    bool alert;
  } cases[] = {{0, 50, false}, {-1, 50, false}, {10, 11, true}, {10, 10, false}, {10, 0, false}};
  for (const Case& c : cases) {
    PartRecord p;
    p.StockItemFlag = c.flag;
    // The quantity is spread over the first, a middle and the last slot, so a sum that leaves out
    // either end gives a wrong total. With 0 sold, the first slot holds -4, as after returns.
    p.HistorySold[0] = static_cast<int16_t>(c.sold_in_ring - 4);
    p.HistorySold[17] = 1;
    p.HistorySold[29] = 3;
    // Starting from the opposite of the expected answer, the check fails if the function leaves
    // alert unset.
    bool alert = !c.alert;
    int16_t total = -99;
    ThirtyDaySales(p, alert, total);
    EXPECT_EQ(total, c.sold_in_ring);
    EXPECT_EQ(alert, c.alert) << c.flag << "/" << c.sold_in_ring;
  }
}

TEST(ThirtyDaySales, LargeTotalsDoNotWrapNegative) {
  PartRecord p;
  p.StockItemFlag = 100;
  // Wrapped to 16 bits, 60000 would be -5536, below the threshold of 100, and the best-selling
  // part would raise no alert.
  p.HistorySold.fill(2000);  // 60000 in all
  bool alert = false;
  int16_t total = 0;
  ThirtyDaySales(p, alert, total);
  EXPECT_EQ(total, 32767);
  EXPECT_TRUE(alert);
}

}  // namespace
}  // namespace stockhand
