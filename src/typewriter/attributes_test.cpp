/*
 * Checks attribute switching, line output and panel labels against exact printer bytes and screen
 * cells. The code tests press attribute keys through one fixture whose flags and column codes
 * carry over from call to call, then read the slots directly or let TypeLinePieces turn them into
 * bytes. A second press of an attribute stores its off sequence, so a test that starts over within
 * its body clears both flags and codes. The label tests draw on a headless console instead.
 */
#include "typewriter/attributes.h"

#include <string>

#include "gtest/gtest.h"
#include "kit/strings.h"
#include "shell/shell_fixture.h"
#include "typewriter/test_printers.h"

namespace stockhand {
namespace {

// Slots are counted from 1 and both ends are included. An empty slot adds nothing, while a stored
// 00 adds a byte, so the result can be shorter than the range.
std::string SlotBytes(const ColumnCode& code, int first, int last) {
  std::string out;
  for (int n = first; n <= last; ++n)
    if (code.slots[n - 1]) out += static_cast<char>(*code.slots[n - 1]);
  return out;
}

class AttributeCodesTest : public ::testing::Test {
 protected:
  void Switch(int n, int column) { SwitchAttributeCodes(n, column, params_, flags_, codes_); }
  TypewriterParameters params_ = DefaultTypewriterParameters();
  AttributeFlags flags_{};
  ColumnCodes codes_;
};

TEST_F(AttributeCodesTest, EachAttributeWritesItsOwnThreeSlots) {
  struct Case {
    int n;
    int first_slot;
    const char* on;
    const char* off;
  };
  const Case cases[] = {
      {1, 1, "1B 45 00", "1B 46 00"},  {2, 4, "1B 57 01", "1B 57 30"},
      {3, 7, "1B 47 00", "1B 48 00"},  {4, 10, "1B 53 00", "1B 54 00"},
      {5, 13, "1B 53 01", "1B 54 00"}, {6, 1, "1B 4D 00", "1B 50 00"},
      {7, 1, "0F 00 00", "12 00 00"},  {8, 11, "1B 2D 01", "1B 2D 00"},
      {9, 14, "1B 04 00", "1B 04 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    flags_ = {};
    codes_.Clear();
    Switch(c.n, 7);
    const ColumnCode& code = codes_.At(7);
    EXPECT_EQ(code.marker, ColumnMarker::kWaiting);
    EXPECT_TRUE(flags_[c.n - 1]);
    EXPECT_EQ(code.Bytes(), Hex(c.on));
    EXPECT_EQ(SlotBytes(code, c.first_slot, c.first_slot + 2), Hex(c.on));
    // The flag set by the first press selects the off sequence here; column 8, between the two
    // presses, must stay unmarked.
    Switch(c.n, 9);
    EXPECT_FALSE(flags_[c.n - 1]);
    EXPECT_EQ(SlotBytes(codes_.At(9), c.first_slot, c.first_slot + 2), Hex(c.off));
    EXPECT_EQ(codes_.At(8).marker, ColumnMarker::kNone);
  }
}

TEST_F(AttributeCodesTest, UnderlineOverSuperscriptSharesTheirMiddleSlots) {
  Switch(4, 3);
  Switch(8, 3);
  // Superscript fills slots 10-12 with 1B 53 00, then underline overwrites 11-13 with 1B 2D 01, so
  // only superscript's 1B in slot 10 survives. Neither attribute clears the other's flag.
  EXPECT_EQ(SlotBytes(codes_.At(3), 10, 13), Hex("1B 1B 2D 01"));
  EXPECT_EQ(codes_.At(3).Bytes(), Hex("1B 1B 2D 01"));
  EXPECT_TRUE(flags_[3]);
  EXPECT_TRUE(flags_[7]);
}

TEST_F(AttributeCodesTest, PitchesAndScriptsExcludeEachOther) {
  Switch(1, 4);
  Switch(6, 4);  // elite after bold at the same column: only elite's code stays
  EXPECT_EQ(codes_.At(4).Bytes(), Hex("1B 4D 00"));
  EXPECT_FALSE(flags_[0]);
  EXPECT_TRUE(flags_[5]);
  Switch(7, 5);
  EXPECT_FALSE(flags_[5]);
  EXPECT_TRUE(flags_[6]);
  Switch(4, 6);
  Switch(5, 6);
  EXPECT_FALSE(flags_[3]);
  EXPECT_TRUE(flags_[4]);
  // Subscript's slots 13-15 leave superscript's 10-12 in place.
  EXPECT_EQ(codes_.At(6).Bytes(), Hex("1B 53 00 1B 53 01"));
}

TEST_F(AttributeCodesTest, EmptyFieldsEmptyTheirSlots) {
  // Empties the middle field of 1B 57 30. The empty field must be copied into slot 5 as well, or
  // the 57 of the on sequence would stay there and be sent.
  params_.sequences[AttributeOffSequence(2)].fields[1].reset();
  Switch(2, 10);  // on: 1B 57 01
  Switch(2, 10);  // off with an empty middle field replaces all three slots
  EXPECT_EQ(codes_.At(10).Bytes(), Hex("1B 30"));
  EXPECT_FALSE(codes_.At(10).slots[4].has_value());
}

TEST_F(AttributeCodesTest, BoldFromColumnFiveToNineOfAToJ) {
  Switch(1, 5);
  Switch(1, 9);
  const auto pieces = TypeLinePieces("ABCDEFGHIJ", codes_);
  ASSERT_EQ(pieces.size(), 1u);
  // Codes precede their column's character: the on bytes stand before E (column 5) and the off
  // bytes before I (column 9), so E to H are bold.
  EXPECT_EQ(pieces[0], Hex("41 42 43 44 1B 45 00 45 46 47 48 1B 46 00 49 4A 0D 0A"));
  EXPECT_EQ(codes_.At(5).marker, ColumnMarker::kSent);
}

TEST_F(AttributeCodesTest, CodesAfterTheLastCharacterComeBeforeTheLineEnd) {
  Switch(8, 4);
  EXPECT_EQ(TypeLinePieces("ABC", codes_)[0], Hex("41 42 43 1B 2D 01 0D 0A"));
  codes_.Clear();
  // With the underline flag still set, the next press would store the off sequence 1B 2D 00.
  flags_ = {};
  Switch(8, 80);  // a full 79-column line: column 80 follows it
  EXPECT_EQ(TypeLinePieces(std::string(79, 'x'), codes_)[0],
            std::string(79, 'x') + Hex("1B 2D 01 0D 0A"));
  codes_.Clear();
  flags_ = {};
  Switch(8, 80);  // a line of 80 has no column after it
  // Column 80 now holds a character, so its 3 bytes go out before that character, and column 81 is
  // never looked up.
  EXPECT_EQ(TypeLinePieces(std::string(80, 'x'), codes_)[0].size(), 80u + 3 + 2);
}

TEST_F(AttributeCodesTest, LongLinesGoOutInPiecesOfJustOver200Bytes) {
  // The presses alternate between on and off, but attribute 9 has the same bytes for both, so each
  // column gets 1B 04 00.
  for (int col = 1; col <= 60; ++col) Switch(9, col);  // 3 code bytes before each of 60 letters
  const std::string line(70, 'a');
  const auto pieces = TypeLinePieces(line, codes_);
  ASSERT_EQ(pieces.size(), 2u);
  // Each coded letter takes 4 bytes: 50 letters make exactly 200, which is not yet over the limit,
  // and the 51st makes 204.
  EXPECT_EQ(pieces[0].size(), 204u);  // sent as soon as it passed 200: after the 51st letter
  std::string all = pieces[0] + pieces[1];
  EXPECT_EQ(all.size(), 60u * 4 + 10 + 2);
  EXPECT_EQ(all.substr(0, 4), Hex("1B 04 00 61"));
  EXPECT_EQ(all.substr(all.size() - 2), "\r\n");
}

class AttributeLabelTest : public ShellFixture, public ::testing::Test {};

TEST_F(AttributeLabelTest, LabelsStandInTwoColumnsReversedWhenOn) {
  const TypewriterParameters params = DefaultTypewriterParameters();
  struct Case {
    int n;
    int row;
    int col;
    const char* label;
  };
  const Case cases[] = {
      {1, 3, 2, "F1 -- Bold"},           {2, 3, 25, "F2 -- Enlarged"},
      {3, 4, 2, "F3 -- Double strk"},    {4, 4, 25, "F4 -- Superscript"},
      {5, 5, 2, "F5 -- Subscript"},      {6, 5, 25, "F6 -- Elite type"},
      {7, 6, 2, "F7 -- Condensed type"}, {8, 6, 25, "F8 -- Underline"},
      {9, 7, 2, "F9 -- Alternate"},      {10, 7, 25, "F10 -- 8 lines/inch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The filler shows that the label's blanks replace whatever stood in its 20 cells.
    h_.console().buffer().WriteAt(c.row, c.col, std::string(20, '#'), 0x4F);
    ShowAttributeLabel(shell_, params, c.n, true);
    EXPECT_EQ(h_.Text(c.row, c.col, 20), PadRight(c.label, 20));
    EXPECT_EQ(h_.Attr(c.row, c.col), 0x30);
    EXPECT_EQ(h_.Attr(c.row, c.col + 19), 0x30);
    ShowAttributeLabel(shell_, params, c.n, false);
    EXPECT_EQ(h_.Attr(c.row, c.col), 0x0B);
    EXPECT_EQ(h_.Text(c.row, c.col + 20, 1), " ");  // nothing beyond its 20 cells
  }
  EXPECT_EQ(h_.console().text_attr(), 0x0B);
}

TEST_F(AttributeLabelTest, AnAttributeWithoutAnOnCodeShowsNoLabel) {
  TypewriterParameters params = DefaultTypewriterParameters();
  // Only the first field decides whether the label text appears; the blanks are still drawn in the
  // reversed colours.
  params.sequences[AttributeOnSequence(3)].fields[0].reset();
  ShowAttributeLabel(shell_, params, 3, true);
  EXPECT_EQ(h_.Text(4, 2, 20), std::string(20, ' '));
  EXPECT_EQ(h_.Attr(4, 2), 0x30);
}

}  // namespace
}  // namespace stockhand
