// Export and import of parts as CSV, on a real store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "part_rows.h"
#include "store_fixture.h"

namespace stockhand::testing {
namespace {

using ::testing::HasSubstr;

class TransferTest : public StoreTest {
 public:
  // The number is padded to the 20-character key unless it has just two characters, when it is
  // looked up as it stands. A missing record fails the test but still returns an empty part, so
  // end() is never dereferenced.
  PartRecord Stored(const std::string& number) {
    auto records = LiveRecords("PARTS");
    auto it = records.find(number.size() == 2 ? number : MakeKey(number, 20));
    EXPECT_NE(it, records.end()) << number;
    return it == records.end() ? PartRecord{} : DecodePartRecord(it->second.data());
  }
};

// Import must turn what export wrote back into equal records in both files. The odd part gathers
// what CSV could spoil: quotes, commas, outer spaces, bytes above 0x7F, and very long, very small
// and negative numbers.
TEST_F(TransferTest, ExportThenImportIntoAnEmptyStoreGivesTheSameRecords) {
  Stock(150);
  PartRecord odd = Part("4-Q\"7,X", "WASHER, \"FLAT\" \x82T\xE9", 2, 9);
  odd.Location = " A1 ";
  uint16_t code = 0;
  DecimalParse("-12.345", odd.DiscountPercent, code);
  DecimalParse("0.000001", odd.CostPrice, code);
  DecimalParse("123456789012345678", odd.WholesalePrice, code);
  for (int i = 0; i < kHistorySlots; ++i) {
    odd.HistoryDay[size_t(i)] = DayNumber(45100 + i);
    // Starts at -4, so that negative counts make the trip as well.
    odd.HistorySold[size_t(i)] = int16_t(i - 4);
  }
  odd.HistorySlot = 30;
  Add(odd, true);
  CloseStore();
  auto parts = LiveRecords("PARTS"), reorder = LiveRecords("REORDER");
  ASSERT_EQ(Run({"export", "PARTS"}), 0) << err_.str();
  std::string csv = out_.str();
  // Inner quotes are doubled and the outer spaces stay. The stored bytes 0x82 and 0xE9 come out in
  // UTF-8, as an accented e and a Greek theta.
  EXPECT_THAT(csv, HasSubstr("\"4-Q\"\"7,X\",\"WASHER, \"\"FLAT\"\" \xC3\xA9T\xCE\x98\",\" A1 \""));
  // All 18 digits must appear, neither rounded nor written with an exponent.
  EXPECT_THAT(csv, HasSubstr(",123456789012345678,"));
  EXPECT_THAT(csv, HasSubstr(",0.000001,-12.345,1,"));

  Empty();
  ASSERT_EQ(Run({"import", "PARTS"}, csv), 0) << out_.str();
  // The 151 are the 150 stocked parts and the odd one. The 9 updates are system records, which the
  // export contains and a newly made store already has.
  EXPECT_THAT(out_.str(), HasSubstr("imported: 151 parts added, 9 updated, 0 rows rejected"));
  EXPECT_EQ(LiveRecords("PARTS"), parts);
  EXPECT_EQ(LiveRecords("REORDER"), reorder);
  EXPECT_EQ(Run({"check"}), 0) << out_.str();
}

TEST_F(TransferTest, SpreadsheetCsvImports) {
  Add(Part("1-KEEP", "OLD NAME", 20, 5));
  // Has a byte order mark, CRLF line ends, commas inside quotes and empty last fields, with the
  // columns in an order of their own.
  const std::string csv =
      "\xEF\xBB\xBFPartNumber,Description,RetailPrice,QuantityAvailable,ReorderQuantity,"
      "Location\r\n"
      "2-new-1,\"BOLT, HEX 1/2\"\"\",4.50,3,5,\r\n"
      "1-KEEP,NEW NAME,,30,,\"SHELF, 9\"\r\n"
      "3-EMPTY,,,,,\r\n";
  ASSERT_EQ(Run({"import", "PARTS"}, csv), 0) << out_.str();
  EXPECT_THAT(out_.str(), HasSubstr("imported: 2 parts added, 1 updated, 0 rows rejected"));

  PartRecord added = Stored("2-NEW-1");
  EXPECT_EQ(added.Description, "BOLT, HEX 1/2\"");
  EXPECT_EQ(ExactDecimalText(added.RetailPrice), "4.5");
  EXPECT_TRUE(added.OnReorderList);  // 3 at or below the level of 5: listed
  EXPECT_EQ(added.HistorySlot, 1);
  EXPECT_EQ(added.HistoryDay[0], TodayDayNumber());
  PartRecord kept = Stored("1-KEEP");
  EXPECT_EQ(kept.Description, "NEW NAME");
  EXPECT_EQ(kept.Location, "SHELF, 9");
  EXPECT_EQ(kept.QuantityAvailable, 30);
  // An empty field clears its value, here from 5 to 0, whereas a column that is absent leaves the
  // stored value alone.
  EXPECT_EQ(kept.ReorderQuantity, 0);
  EXPECT_TRUE(DecimalIsZero(kept.RetailPrice));
  EXPECT_EQ(kept.StockItemFlag, 5);   // not a column: kept
  EXPECT_EQ(kept.HistorySold[1], 3);  // the history is kept too
  EXPECT_EQ(Stored("3-EMPTY").Description, "");
  EXPECT_EQ(LiveRecords("REORDER").count(MakeKey("2-NEW-1", 20)), 1u);
  EXPECT_EQ(Run({"check"}), 0) << out_.str();  // the description key moved with the record
}

TEST_F(TransferTest, BadRowsAreRejectedWithTheirLineNumbersAndChangeNothing) {
  Add(Part("1-A", "FIRST", 10, 2));
  CloseStore();
  auto before = LiveRecords("PARTS");
  const std::string csv =
      "PartNumber,Description,RetailPrice,QuantityAvailable,Day1\n"
      "1-A,TWO,1.5,abc,\"2024-\n01-01\"\n"  // line 2: not a whole number (a field on two lines)
      "X-B,NO PREFIX,1,1,\n"                // line 4
      "2-C,GOOD,2.25,4,2024-02-29\n"        // line 5: imported
      "2-D,BAD PRICE,$3,1,\n"               // line 6
      "2-C,AGAIN,1,1,\n"                    // line 7: number already on line 5
      "2-E,SHORT,1\n"                       // line 8: too few fields
      "2-F,BAD DAY,1,1,2023-02-29\n"        // line 9
      "2-G,THIS DESCRIPTION IS FAR TOO LONG FOR A PART,1,1,\n";  // line 10
  // One imported row among eight is not enough for success: any rejected row makes the exit code
  // 1.
  EXPECT_EQ(Run({"import", "PARTS"}, csv), 1);
  const std::string said = out_.str();
  for (const char* line :
       {"line 2: QuantityAvailable: \"abc\" is not a whole number from -32768 to 32767",
        "line 4: part number \"X-B\" does not start with a class prefix",
        "line 6: RetailPrice: \"$3\" is not a decimal number",
        "line 7: part number already on line 5", "line 8: it has 3 fields, the header 5",
        "line 9: Day1: \"2023-02-29\" is not a date",
        "line 10: Description: \"THIS DESCRIPTION IS FAR TOO LONG FOR A PART\" is longer than "
        "30 characters",
        "imported: 1 parts added, 0 updated, 7 rows rejected"})
    EXPECT_THAT(said, HasSubstr(line));
  auto after = LiveRecords("PARTS");
  // With the one imported part taken out, the records must equal those from before. This covers
  // 1-A too, whose row had a usable description and price ahead of its bad quantity.
  EXPECT_EQ(after.erase(MakeKey("2-C", 20)), 1u);
  EXPECT_EQ(after, before);
  EXPECT_EQ(Run({"check"}), 0) << out_.str();
}

// An update that lifts a listed part above its level takes its REORDER entry away; one that
// brings it down gives it one; both keys follow a changed description.
TEST_F(TransferTest, ImportKeepsTheReorderEntryInStepWithTheFlag) {
  // 1-UP starts listed, with 1 against a level of 4, and rises to 10; 1-DOWN starts unlisted with
  // 9 and falls to 2. The CSV has no flag column, so the quantities alone must move them.
  Add(Part("1-UP", "GOING UP", 1, 4), true);
  Add(Part("1-DOWN", "GOING DOWN", 9, 4));
  const std::string csv =
      "PartNumber,QuantityAvailable,Description\n1-UP,10,NOW HIGH\n1-down,2,NOW LOW\n";
  ASSERT_EQ(Run({"import", "PARTS"}, csv), 0) << out_.str();
  auto reorder = LiveRecords("REORDER");
  EXPECT_EQ(reorder.count(MakeKey("1-UP", 20)), 0u);
  // The row spells the number `1-down`, yet it must reach the part stored as 1-DOWN.
  ASSERT_EQ(reorder.count(MakeKey("1-DOWN", 20)), 1u);
  ReorderRecord entry = DecodeReorderRecord(reorder[MakeKey("1-DOWN", 20)].data());
  EXPECT_EQ(entry.Description, "NOW LOW");
  // The CSV gives no level and there was no entry before, so the 4 comes from the part itself.
  EXPECT_EQ(entry.ReorderQuantity, 4);
  EXPECT_EQ(entry.DateFlagged, TodayDayNumber());
  EXPECT_FALSE(Stored("1-UP").OnReorderList);
  EXPECT_TRUE(Stored("1-DOWN").OnReorderList);
  EXPECT_EQ(Run({"check"}), 0) << out_.str();
}

}  // namespace
}  // namespace stockhand::testing
