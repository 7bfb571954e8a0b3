// The held-bill file: its bytes by hand, a round trip, the safe replacement and the refusal of
// anything damaged.
#include "sales/held_bill_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "decimal/decimal_values.h"
#include "shell/test_dir.h"

namespace stockhand {
namespace {

namespace fs = std::filesystem;

// The first line sets its number, description, record, quantity, discount and price. The second is
// a special order that leaves part number, record number, price and discount at their defaults,
// and its -1 tests the sign of the quantity.
Bill TwoLines() {
  Bill bill;
  BillLine a;
  a.LinePartNumber = "1-AB";
  a.LineDescription = "OIL FILTER";
  a.LineRecordNumber = 12;
  a.LineQuantity = 3;
  a.LineDiscount = DecimalOf(10);
  a.LinePrice = ParseDecimal("4.25").value;
  AppendBillLine(bill, a);
  BillLine s;
  s.LineDescription = "SPECIAL WIDGET";
  s.LineQuantity = -1;
  s.LineSpecialOrder = true;
  AppendBillLine(bill, s);
  return bill;
}

// Reads the file whole; one that cannot be opened gives no bytes.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void PutFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Offsets are written out as plain numbers, so a layout change shows here even when encoder and
// decoder still agree with each other.
TEST(HeldBillFile, LayoutOfALineByHand) {
  std::vector<uint8_t> b = EncodeHeldBill(TwoLines());
  ASSERT_EQ(b.size(), 14u + 2 * 79);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "STKBILL1");
  EXPECT_EQ(b[8], 2);
  EXPECT_EQ(b[9], 0);
  const uint8_t* l = b.data() + 14;
  EXPECT_EQ(l[0], 30);  // description padded to 30
  EXPECT_EQ(std::string(l + 1, l + 11), "OIL FILTER");
  EXPECT_EQ(l[31], 20);
  EXPECT_EQ(std::string(l + 32, l + 36), "1-AB");
  // Only the low byte is checked; the record number is little-endian, so 12 stands in its first
  // byte.
  EXPECT_EQ(l[52], 12);
  EXPECT_EQ(l[56], 3);
  EXPECT_EQ(l[58], 0x41);  // discount 10: 41 00 .. 00 10
  EXPECT_EQ(l[67], 0x10);
  EXPECT_EQ(l[68], 0x40);  // price 4.25: 40 00 .. 50 42
  EXPECT_EQ(l[76], 0x50);
  EXPECT_EQ(l[77], 0x42);
  EXPECT_EQ(l[78], 0);
  // The second line starts 79 bytes after the first, with no gap.
  const uint8_t* s = l + 79;
  EXPECT_EQ(s[56], 0xFF);  // -1
  EXPECT_EQ(s[57], 0xFF);
  EXPECT_EQ(s[78], 1);
}

TEST(HeldBillFile, HeldAndLoadedAgainWithEveryField) {
  TestDir dir;
  const std::string path = dir.Path("HELDBILL.001");
  Bill bill = TwoLines();
  ASSERT_TRUE(HoldBill(path, bill));
  EXPECT_FALSE(fs::exists(path + ".new"));
  Bill back;
  ASSERT_EQ(LoadHeldBill(path, back), HeldBillLoad::kLoaded);
  ASSERT_EQ(back.LineCount, 2);
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(back.line(n).LinePartNumber, bill.line(n).LinePartNumber);
    EXPECT_EQ(back.line(n).LineDescription, bill.line(n).LineDescription);
    EXPECT_EQ(back.line(n).LineRecordNumber, bill.line(n).LineRecordNumber);
    EXPECT_EQ(back.line(n).LineQuantity, bill.line(n).LineQuantity);
    // Compared by bytes, not by value: the decimals must come back in exactly the form they were
    // held in.
    EXPECT_TRUE(DecimalSameBytes(back.line(n).LinePrice, bill.line(n).LinePrice));
    EXPECT_TRUE(DecimalSameBytes(back.line(n).LineDiscount, bill.line(n).LineDiscount));
    EXPECT_EQ(back.line(n).LineSpecialOrder, bill.line(n).LineSpecialOrder);
  }
  // A stale .new from a run that stopped half-way does not block the next hold.
  PutFile(path + ".new", {1, 2, 3});
  // A third line makes the new file differ from the old, so a count of 3 below proves that the
  // file was replaced.
  AppendBillLine(bill, bill.line(1));
  ASSERT_TRUE(HoldBill(path, bill));
  ASSERT_EQ(LoadHeldBill(path, back), HeldBillLoad::kLoaded);
  EXPECT_EQ(back.LineCount, 3);
}

TEST(HeldBillFile, DroppedOrEmptyBillLeavesNoFile) {
  TestDir dir;
  const std::string path = dir.Path("HELDBILL.001");
  ASSERT_TRUE(HoldBill(path, TwoLines()));
  ASSERT_TRUE(DropHeldBillFile(path));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(DropHeldBillFile(path));  // none is fine
  ASSERT_TRUE(HoldBill(path, TwoLines()));
  // A bill without lines goes through HoldBill to the removal of the file, so the file held just
  // before must vanish.
  ASSERT_TRUE(HoldBill(path, Bill{}));
  EXPECT_FALSE(fs::exists(path));
  Bill none;
  EXPECT_EQ(LoadHeldBill(path, none), HeldBillLoad::kNone);
  EXPECT_FALSE(none.held());
}

TEST(HeldBillFile, DamagedFilesAreSetAsideAndNeverTrusted) {
  const std::vector<uint8_t> good = EncodeHeldBill(TwoLines());
  struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Damage> cases;
  cases.push_back({"empty", {}});
  // 171 bytes, while a count of 2 demands 172.
  cases.push_back({"torn", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  cases.push_back({"longer", good});
  cases.back().bytes.push_back(0);
  cases.push_back({"flipped digit", good});
  // Byte 84 lies at offset 70 of the first line, inside its price. Marker, count and length all
  // still fit, so only the check sum can tell.
  cases.back().bytes[14 + 70] ^= 0x01;
  cases.push_back({"marker", good});
  cases.back().bytes[0] = 'X';
  cases.push_back({"count 0", good});
  // The high byte of the count is 0 already, so changing the low byte alone gives 0 here and 101
  // below. Both are refused by the range check, before the length is compared.
  cases.back().bytes[8] = 0;
  cases.push_back({"count 101", good});
  cases.back().bytes[8] = 101;
  for (const Damage& d : cases) {
    TestDir dir;
    const std::string path = dir.Path("HELDBILL.001");
    PutFile(path, d.bytes);
    Bill bill;
    EXPECT_EQ(LoadHeldBill(path, bill), HeldBillLoad::kDamaged) << d.what;
    EXPECT_FALSE(bill.held()) << d.what;
    EXPECT_FALSE(fs::exists(path)) << d.what;
    // The damaged bytes must arrive under the new name unchanged.
    EXPECT_EQ(FileBytes(SetAsidePath(path)), d.bytes) << d.what;
  }
}

TEST(HeldBillFile, AFailedHoldKeepsTheOldBill) {
  TestDir dir;
  const std::string path = dir.Path("HELDBILL.001");
  ASSERT_TRUE(HoldBill(path, TwoLines()));
  const std::vector<uint8_t> before = FileBytes(path);
  // The new file cannot be made: its name is taken by a directory that cannot be removed.
  fs::create_directories(path + ".new/x");
  Bill more = TwoLines();
  AppendBillLine(more, more.line(1));
  EXPECT_FALSE(HoldBill(path, more));
  EXPECT_EQ(FileBytes(path), before);
}

}  // namespace
}  // namespace stockhand
