// The parts browse over real PARTS files: its keys, row texts, drawing and results.
#include "parts/parts_browse.h"

#include <gtest/gtest.h>

#include "sales/counter_fixture.h"
#include "shell/prompts.h"

namespace stockhand {
namespace {

using testing::CounterFixture;

// The tests queue their keys first and then call Browse, which consumes them until it has a
// result, so a test that needs a key must queue one that ends the browse.
class PartsBrowseTest : public CounterFixture, public ::testing::Test {
 protected:
  // The parts are added in part number order, so refs_[1] belongs to 1-AB, the second row of a
  // list that begins at 1-AA.
  PartsBrowseTest() : browser_(shell_, setup_, files_.parts) {
    RegisterBrowseKeys(setup_);
    ChooseColourScheme(shell_);
    refs_.push_back(AddPart("1-AA", "ALTERNATOR", 4));
    refs_.push_back(AddPart("1-AB", "BRAKE PAD", 12));
    refs_.push_back(AddPart("1-AC", "CLUTCH", 1));
    refs_.push_back(AddPart("2-XA", "AIR FILTER", 7));
  }
  BrowseResult Browse(std::string low, std::string high, std::string start, int key = 1) {
    start_ = std::move(start);
    // Results are cleared before the call, so a test cannot pass on what an earlier browse left
    // behind.
    ref_ = 0;
    part_ = PartRecord{};
    return browser_.Browse(part_, ref_, low, high, start_, key);
  }
  // Fills the text up to the key width with the highest byte. "1-A" at width 20 becomes those
  // three characters and 17 bytes of 0xFF, a bound that sorts after 1-AC but before 2-XA.
  static std::string High(std::string s, size_t width) {
    s.resize(width, static_cast<char>(0xFF));
    return s;
  }

  IndexBrowserSetup setup_;
  PartsBrowser browser_;
  std::vector<int32_t> refs_;
  PartRecord part_;
  int32_t ref_ = 0;
  std::string start_;
};

TEST_F(PartsBrowseTest, RowTextAndLockedFiller) {
  PartRecord p;
  p.PartNumber = MakeKey("1-AB", 20);
  p.Description = "BRAKE PAD";
  p.Location = "B4";
  p.QuantityAvailable = -3;
  BrowseRow row;
  row.ref = 5;
  const std::string text = BrowseRowText(row, p);
  // One blank and the columns of 25, 35, 10 and 10 make 81.
  EXPECT_EQ(text.size(), 81u);
  EXPECT_EQ(text, " " + PadRight("1-AB", 25) + PadRight("BRAKE PAD", 35) + PadRight("B4", 10) +
                      PadRight("-3", 10));
  row.ref = kBrowseLockedRef;
  const std::string filler = BrowseRowText(row, p);
  // The filler grows in steps of five characters, and 23 repeats (115) are the first to reach 113.
  EXPECT_EQ(filler.size(), 115u);
  EXPECT_EQ(filler.substr(0, 10), "**   **   ");
}

TEST_F(PartsBrowseTest, EndPicksTheHighlightedPartOfTheTypedNumber) {
  // The highlight starts on 1-AA in row 5; one Down moves it to 1-AB in row 6, which End then
  // picks.
  Ext(kScanDown);
  Ext(kScanEnd);
  EXPECT_EQ(Browse("1-A", High("1-A", 20), "1-A"), BrowseResult::Picked);
  EXPECT_EQ(part_.Description, "BRAKE PAD");
  EXPECT_EQ(ref_, refs_[1]);
  EXPECT_EQ(start_, MakeKey("1-AB", 20));
  // What was on show: frame, title, header, rows, the highlight.
  EXPECT_EQ(Shown(2, 29, 23), "BROWSE For Parts Screen");
  EXPECT_EQ(ShownAttr(4, 2), 0x4E);
  EXPECT_EQ(Shown(5, 2, 10), " 1-AA     ");
  EXPECT_EQ(Shown(6, 2, 10), " 1-AB     ");
  EXPECT_EQ(Shown(8, 2, 10), std::string(10, ' '));  // 2-XA is out of range
  EXPECT_EQ(ShownAttr(6, 2), 0x3E);
  EXPECT_EQ(ShownAttr(5, 2), 0x1F);
  EXPECT_TRUE(Showed(kBrowseKeysLine));
  // Afterwards the screen under the window is back and row 25 is blank in cyan.
  EXPECT_EQ(Text(25, 1, 77), std::string(77, ' '));
  EXPECT_EQ(Attr(25, 1), 3);
}

TEST_F(PartsBrowseTest, SpecialOrderEscAndOtherKeys) {
  for (uint8_t s : {uint8_t{'s'}, uint8_t{'S'}}) {
    Key(CharKey(s));
    EXPECT_EQ(Browse("1-", High("1-", 20), "1-"), BrowseResult::SpecialOrderChosen);
  }
  const size_t bells = backend_.bells().size();
  Ext(kScanF1);  // beeps and stays
  Key(CharKey(kKeyEsc));
  EXPECT_EQ(Browse("1-", High("1-", 20), "1-"), BrowseResult::NothingPicked);
  // One bell is for F1 and one for Esc.
  EXPECT_EQ(backend_.bells().size(), bells + 2);
}

TEST_F(PartsBrowseTest, EnterStartsTheListAgainAtTheHighlightedPart) {
  Ext(kScanDown);
  Ext(kScanDown);
  Key(CharKey(kKeyEnter));
  // No arrow key follows Enter, so End finds CLUTCH only if the new list begins at the highlighted
  // part.
  Ext(kScanEnd);  // the restarted list stands on 1-AC
  EXPECT_EQ(Browse("", "", ""), BrowseResult::Picked);
  EXPECT_EQ(part_.Description, "CLUTCH");
}

TEST_F(PartsBrowseTest, NothingBetweenTheBoundsBeepsAtOnce) {
  // No key is queued: 3- sorts after the four parts, so the browse has to return without waiting
  // for one.
  EXPECT_EQ(Browse("3-", High("3-", 20), "3-"), BrowseResult::NothingPicked);
  EXPECT_EQ(backend_.bells().size(), 1u);
}

TEST_F(PartsBrowseTest, DescriptionBrowseStartsAtTheTypedText) {
  Ext(kScanEnd);
  // AIR FILTER and ALTERNATOR sort before the start key and CLUTCH after the high bound, which
  // leaves BRAKE PAD under the highlight.
  EXPECT_EQ(Browse("", High("B", 30), "B", kDescriptionKey), BrowseResult::Picked);
  EXPECT_EQ(part_.Description, "BRAKE PAD");
}

TEST_F(PartsBrowseTest, RightScrollsRowsAndHeaderTogetherUpToFiftyTwo) {
  // Sixty presses go past the limit, so the shift has to stop at 52.
  for (int i = 0; i < 60; ++i) Ext(kScanRight);
  Key(CharKey(kKeyEsc));
  Browse("", "", "");
  EXPECT_EQ(Shown(4, 2, 26), std::string(kBrowseHeader.substr(52, 26)));
  // The ref only has to differ from the locked one to get real text; 29 of its 81 characters
  // remain after the shift.
  const std::string row = BrowseRowText(BrowseRow{"", 1, "", 1}, PartAt(refs_[0]));
  EXPECT_EQ(Shown(5, 2, 29), row.substr(52, 29));
}

}  // namespace
}  // namespace stockhand
