/*
 * Checks the questions on row 25, the fatal stop, the colour choice and the entry screens' error
 * report on a headless console. Keys are queued first, then the call under test runs and consumes
 * them. What the operator saw during the wait is read with ShownText, what is left afterwards with
 * h_.Text, h_.RowText and h_.Attr; the difference matters because the prompts blank their row
 * before they return.
 */
#include "shell/prompts.h"

#include <gtest/gtest.h>

#include "kit/fields.h"
#include "shell/shell_fixture.h"

namespace stockhand {
namespace {

class PromptsTest : public ShellFixture, public ::testing::Test {};

TEST_F(PromptsTest, AskYesNoTakesOnlyYAndNInEitherCase) {
  struct Case {
    const char* keys;  // ignored keys first, then the answer
    bool answer;
  };
  const Case cases[] = {{"y", true},
                        {"Y", true},
                        {"n", false},
                        {"N", false},
                        {"xq1 \r\x1b"
                         "Y",
                         true},
                        {"j\x7f"
                         "n",
                         false}};
  for (const Case& c : cases) {
    // Goes in front of every case, so an extended key is skipped in each of them.
    h_.Press(ExtendedKey(kScanF1));
    h_.Type(c.keys);
    EXPECT_EQ(AskYesNo(shell_, "Create new one?"), c.answer) << c.keys;
    // The answer is the last key queued; none left means that the ignored keys were read and
    // dropped on the way to it.
    EXPECT_EQ(h_.backend().keys_left(), 0u) << c.keys;
  }
  EXPECT_TRUE(h_.backend().tones().empty()) << "ignored keys make no sound";
  EXPECT_TRUE(h_.backend().bells().empty());
  // The row is left blank in yellow, the cursor at column 2.
  EXPECT_EQ(h_.RowText(25), PadTo(""));
  EXPECT_EQ(h_.Attr(25, 1), kPromptAttr);
  EXPECT_EQ(h_.Attr(25, 80), kPromptAttr);
  EXPECT_EQ(h_.console().CursorRow(), 25);
  EXPECT_EQ(h_.console().CursorCol(), 2);
}

TEST_F(PromptsTest, QuestionIsShownWhileWaitingAndOldKeysAreDropped) {
  h_.PressAt(0, CharKey('y'));  // typed before the question: must not answer it
  // Lets the clock pass the time of the y, which is then already waiting when AskKey discards old
  // keys. The n comes only at 500, while the question stands.
  h_.console().Delay(1);
  h_.PressAt(500, CharKey('n'));
  EXPECT_FALSE(AskYesNo(shell_, "Parts file does not exist. Create new one? -Y/N"));
  EXPECT_EQ(ShownText(25, 1, 80), PadTo("Parts file does not exist. Create new one? -Y/N "));
  EXPECT_EQ(ShownAttr(25, 80), kPromptAttr);
  // The text has 47 characters, AskYesNo adds a blank, and the cursor goes two columns past that
  // length: 48 + 2 = 50.
  EXPECT_EQ(h_.backend().cursor_col(), 50);
}

TEST_F(PromptsTest, ShowPromptRowCutsLongTexts) {
  std::string longer(90, 'L');
  ShowPromptRow(shell_, longer);
  EXPECT_EQ(h_.RowText(25), std::string(80, 'L'));
  EXPECT_EQ(h_.Attr(25, 80), kPromptAttr);
  EXPECT_EQ(h_.Text(24, 1, 80), PadTo("")) << "nothing spills onto another row";
}

TEST_F(PromptsTest, AskKeyReturnsTheUpperCasedAllowedKey) {
  // The z is ignored and the m ends the first call. The p stays queued and answers the second.
  h_.Type("zmp");
  EXPECT_EQ(AskKey(shell_, "MPC", "Options: M, P or C"), 'M');
  EXPECT_EQ(AskKey(shell_, "MPC", "Options: M, P or C"), 'P');
}

TEST_F(PromptsTest, IsamErrorStopWritesCodeAndLocationWithoutBlanks) {
  // The fixture records the stop instead of ending the program, so the test can go on and stop a
  // second time.
  IsamErrorStop(shell_, 10000, 310);
  EXPECT_EQ(stop_code_, 0);
  EXPECT_EQ(h_.Text(1, 1, 33), "ISAM error 10000  at location 310");
  // The message fills columns 1 to 33; the blanks after it show that nothing follows.
  EXPECT_EQ(h_.Text(1, 34, 10), std::string(10, ' '));
  EXPECT_EQ(stop_message_, "ISAM error 10000  at location 310");
  IsamErrorStop(shell_, 9903, 300);
  // The code has one digit fewer, so the text is 32 characters long: numbers are not padded to a
  // fixed width.
  EXPECT_EQ(h_.Text(1, 1, 32), "ISAM error 9903  at location 300");
  EXPECT_EQ(stops_, 2);
}

TEST_F(PromptsTest, UpperCaseTextUsesTheCodePageRule) {
  // The three high bytes are small accented letters of code page 437, whose capitals do not lie at
  // a fixed distance: \x81 becomes \x9A, but \x82 becomes \x90. The hyphen and the digit stay as
  // they are.
  std::string text = "ab-1\x81\x82\x84z";
  UpperCaseText(text);
  EXPECT_EQ(text, "AB-1\x9A\x90\x8EZ");
}

TEST(ColourScheme, FollowsTheDisplay) {
  struct Case {
    bool colour;
    ColourScheme want;
  };
  const Case cases[] = {
      {true, {0x1F, 0x3E, 0x4E, 0x17, EntryColours{0x0B, 0x1F, 0x5F, 0x5F}}},
      {false, {0x07, 0x70, 0x0F, 0x07, EntryColours{0x0F, 0x70, 0x70, 0x70}}},
  };
  for (const Case& c : cases) {
    // Each case builds its own console, since the kind of display is chosen at construction.
    HeadlessConsole h(c.colour);
    Shell shell(h.console());
    // Switched on first, so that finding it off at the end proves ChooseColourScheme did it.
    h.console().SetMonoMapping(true);
    ChooseColourScheme(shell);
    const ColourScheme& got = shell.colours;
    EXPECT_EQ(got.field, c.want.field) << c.colour;
    EXPECT_EQ(got.editing, c.want.editing);
    EXPECT_EQ(got.heading, c.want.heading);
    EXPECT_EQ(got.delimiters, c.want.delimiters);
    EXPECT_EQ(got.entry_defaults.prompt, c.want.entry_defaults.prompt);
    EXPECT_EQ(got.entry_defaults.field, c.want.entry_defaults.field);
    EXPECT_EQ(got.entry_defaults.editing, c.want.entry_defaults.editing);
    EXPECT_EQ(got.entry_defaults.second, c.want.entry_defaults.second);
    EXPECT_FALSE(h.console().mono_mapping());
  }
}

TEST_F(PromptsTest, EntryErrorReportShowsCodeAndClearsAfterSetUpFailures) {
  struct Case {
    int code;
    const char* message;
    bool clears;
  };
  // Codes 4 and 6 are errors in a field and keep the form; 0 and 1 lie in the set-up range 0 to 3
  // and clear it. The empty message shows that the code is reported even without a text.
  const Case cases[] = {{4, "Invalid number format.", false},
                        {6, "Field is required.", false},
                        {1, "Too many edit fields.", true},
                        {0, "", true}};
  for (const Case& c : cases) {
    h_.console().WriteAt(10, 10, "form", 0x1F);
    // A shape other than the normal one, so that its return after a set-up failure can be seen.
    h_.console().BlockCursor();
    // Counted from now because the previous case has already moved the clock on.
    h_.PressAt(h_.now() + 100, CharKey(' '));
    EntryErrorReport(shell_, c.code, c.message);
    std::string expected =
        std::string(c.message) + "*** /" + std::to_string(c.code) + "  Try again... PUSH ANY KEY.";
    EXPECT_EQ(ShownText(25, 1, static_cast<int>(expected.size())), expected);
    // Read after the return, when the clearing is done; the message above comes from the picture
    // during the wait.
    EXPECT_EQ(h_.Text(10, 10, 4), c.clears ? "    " : "form") << c.code;
    EXPECT_EQ(h_.console().cursor_shape(), c.clears ? CursorShape::kNormal : CursorShape::kBlock);
  }
}

TEST_F(PromptsTest, PreparedEntryScreenReportsItsErrorsOnRow25) {
  // Set by hand, so the test does not depend on what ChooseColourScheme picks.
  shell_.colours.entry_defaults = EntryColours{0x0B, 0x1F, 0x5F, 0x5F};
  EntryScreen screen(h_.console());
  PrepareEntryScreen(shell_, screen);
  EXPECT_EQ(screen.colours().prompt, 0x0B);
  EXPECT_EQ(screen.colours().editing, 0x5F);
  int16_t value = 0;
  // Must be queued before the field is added: the report appears inside AddIntegerField and waits
  // there for a key.
  h_.PressAt(50, CharKey(' '));
  // A field whose range cannot hold: the kit's set-up failure reaches the report.
  screen.AddIntegerField("Qty", 2, 2, "####", 2, 8, &value, 10, 5);
  EXPECT_EQ(ShownText(25, 1, 30), "Number is out of range.*** /2 ");
}

}  // namespace
}  // namespace stockhand
