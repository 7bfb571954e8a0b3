/*
 * Runs the whole typewriter against a scripted keyboard and fake printers, then checks the bytes
 * each port received and the screens shown on the way. A test queues all its keys first and calls
 * Run, which returns when the typewriter is left. The backend files a copy of the screen under the
 * number of the key being awaited, and Mark gives that number while the script is being written,
 * so a test can look back at any moment. Expected output is put together by UseBytes and Line,
 * which add the codes sent around the text.
 */
#include "typewriter/typewriter.h"

#include <string>

#include "gtest/gtest.h"
#include "kit/keys.h"
#include "kit/strings.h"
#include "shell/shell_fixture.h"
#include "typewriter/test_printers.h"

namespace stockhand {
namespace {

// These are the default sequences 20, 22 and 21. Their closing 00h is a real byte on the port,
// because its field has length 1.
const std::string kReset = Hex("1B 40 00");
const std::string kPaperEndOff = Hex("1B 38 00");
const std::string kPaperEndOn = Hex("1B 39 00");
constexpr uint8_t kNormal = 0x0B;
constexpr uint8_t kReversed = 0x30;

PcKey F(int n) {
  return ExtendedKey(FunctionKeyScan(n));
}
PcKey Ctrl(char letter) {
  return CharKey(CtrlKey(letter));
}
const PcKey kEsc = CharKey(kKeyEsc);
const PcKey kReturn = CharKey(kKeyEnter);

// A headless backend that keeps the screen as it stood when each key was awaited.
class SnapshotBackend : public HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  // Each new picture overwrites the one in the current slot until a key is taken, so what remains
  // is the last screen presented before that key. Before throws if no slot was reached for the
  // number asked.
  void Present(const ScreenImage& cells, int row, int col, CursorShape shape) override {
    HeadlessBackend::Present(cells, row, col, shape);
    if (shots_.size() <= taken_) shots_.resize(taken_ + 1);
    shots_[taken_] = cells;
  }
  PcKey TakeKey() override {
    // The count moves on before the key is handed over, so whatever is drawn in answer to key n
    // lands in slot n + 1 and leaves picture n alone.
    ++taken_;
    return HeadlessBackend::TakeKey();
  }
  // The screen the operator saw while key `n` (0-based, in script order) was awaited.
  const ScreenImage& Before(size_t n) const { return shots_.at(n); }

 private:
  // Keys taken so far, which is also the index of the picture now being filled.
  size_t taken_ = 0;
  std::vector<ScreenImage> shots_;
};

class TypewriterTest : public ::testing::Test {
 protected:
  TypewriterTest() {
    // None of these tests expects the program to be stopped. FAIL records the failure and returns
    // from the lambda only, so the caller carries on.
    shell_.stop = [](int, std::string_view) { FAIL() << "stopped"; };
  }

  void Keys(std::initializer_list<PcKey> keys) {
    for (PcKey k : keys) Press(k);
  }
  // All keys of the fixture's script go through here. A key pressed on backend_ directly would
  // leave scripted_ behind the backend's own count, and Mark would name the wrong screen.
  void Press(PcKey k) {
    backend_.Press(k);
    ++scripted_;
  }
  void Type(std::string_view text) {
    for (char c : text) Press(CharKey(static_cast<uint8_t>(c)));
  }
  // The number of the next key to be scripted: Before(Mark()) is the screen just before it.
  size_t Mark() const { return scripted_; }
  void Run() { RunTypewriter(shell_, setup_, ports_.printers); }

  // What LPT1 holds after a use whose lines were `lines` (each with its paper-end code).
  static std::string UseBytes(const std::string& lines) {
    // The frame of a use that stays on LPT1 with a ready printer: reset and paper-end off on
    // entry, reset again on leaving. Tests that change port, cancel or switch the alert on spell
    // their bytes out instead.
    return kReset + kPaperEndOff + lines + kReset;
  }
  static std::string Line(const std::string& bytes) { return bytes + "\r\n" + kPaperEndOff; }

  // The screen before key `n`, or before the last key when n is omitted.
  std::string ShownText(int row, int col, int count, size_t n = SIZE_MAX) {
    std::string text;
    const ScreenImage& img = backend_.Before(n == SIZE_MAX ? scripted_ - 1 : n);
    // Cells past column 80 are left out, so the result can be shorter than count.
    for (int c = col; c < col + count && c <= 80; ++c)
      text += static_cast<char>(img[CellIndex(row, c)].ch);
    return text;
  }
  uint8_t ShownAttr(int row, int col, size_t n = SIZE_MAX) {
    return backend_.Before(n == SIZE_MAX ? scripted_ - 1 : n)[CellIndex(row, col)].attr;
  }
  // Reads the margin as it stands now, after the run, not as it was when the picture was taken.
  std::string ShownLine(int count = 79) { return ShownText(20, setup_.left_margin, count); }
  size_t Bells() const { return backend_.bells().size(); }
  // The dialog starts at column 1, so left - 1 spaces reach the left margin, and right - left more
  // reach the right one. For 10 and 70 that is 9 and 60 spaces, and 60 becomes the line length.
  // The mixed case of l and R shows that either is taken.
  void PickMargins(int left, int right) {
    Press(Ctrl('B'));
    for (int c = 1; c < left; ++c) Type(" ");
    Type("l");
    for (int c = left; c < right; ++c) Type(" ");
    Type("R");
  }
  // The live buffer after Run, unlike the Shown helpers, which read the saved pictures.
  Cell At(int row, int col) const { return console_.buffer().At(row, col); }

  // Order matters here: members are built from the top down, and backend_ needs clock_, console_
  // needs both, and shell_ needs console_.
  VirtualClock clock_;
  SnapshotBackend backend_{clock_};
  Console console_{backend_, clock_};
  Shell shell_{console_};
  size_t scripted_ = 0;
  TypewriterSetup setup_;
  FakePorts ports_;
};

TEST_F(TypewriterTest, OpeningScreen) {
  Keys({kEsc});
  Run();
  EXPECT_EQ(ShownText(1, 1, 80),
            PaddedRow(std::string(20, ' ') + "Typewriter Emulator Function   Ver. 2.00"));
  // Colour 15 on background 5: 5 * 16 + 15 = 5Fh.
  EXPECT_EQ(ShownAttr(1, 1), 0x5F);
  EXPECT_EQ(ShownText(2, 1, 48),
            "\xC9" + std::string(22, '\xCD') + "\xCB" + std::string(23, '\xCD') + "\xBB");
  EXPECT_EQ(ShownAttr(2, 1), 0x0C);
  EXPECT_EQ(ShownText(5, 1, 1) + ShownText(5, 24, 1) + ShownText(5, 48, 1), "\xBA\xBA\xBA");
  EXPECT_EQ(ShownText(8, 1, 1) + ShownText(8, 24, 1) + ShownText(8, 48, 1), "\xC8\xCA\xBC");
  EXPECT_EQ(ShownText(3, 2, 20), PadRight("F1 -- Bold", 20));
  EXPECT_EQ(ShownText(7, 25, 20), PadRight("F10 -- 8 lines/inch", 20));
  EXPECT_EQ(ShownAttr(3, 2), kNormal);
  EXPECT_EQ(ShownText(3, 50, 18), "Esc -- Exit       ");
  EXPECT_EQ(ShownText(4, 50, 22), "^C  -- Scroll commands");
  // The help panel opens on entries 2, 3 and 4, its last line empty.
  EXPECT_EQ(ShownText(5, 50, 31), PadRight(" ^D or Right Arrow -Move right", 31));
  // The help position starts at 1 and is stepped before an entry is shown, so the three opening
  // calls give 2, 3 and 4. Each line is ended on the panel's bottom row, which scrolls it and
  // leaves that row empty.
  EXPECT_EQ(ShownText(6, 50, 31), PadRight(" ^G -Delete right character", 31));
  EXPECT_EQ(ShownText(7, 50, 31), PadRight(" ^H or Backspace -Del lft chr", 31));
  EXPECT_EQ(ShownText(8, 50, 31), std::string(31, ' '));
  EXPECT_EQ(ShownAttr(8, 80), 0x70);
  EXPECT_EQ(ShownAttr(5, 50), 0x70);
  // Typing line, tab marks and ruler with margins 1 and 79.
  EXPECT_EQ(ShownText(20, 1, 80), std::string(79, '_') + " ");
  // The one stop at offset 78 stands at column 1 + 78 = 79.
  EXPECT_EQ(ShownText(22, 1, 80), std::string(78, ' ') + "T ");
  EXPECT_EQ(ShownText(23, 1, 80),
            "12345678901234567890123456789012345678901234567890123456789012345678901234567890");
  EXPECT_EQ(ShownText(24, 1, 80),
            "       10|       20|       30|       40|       50|       60|       70|       80|");
  EXPECT_EQ(ShownAttr(23, 1), 0x09);
  // Status line; the numbers stand right after the dashes once the first key is awaited.
  EXPECT_EQ(ShownText(25, 1, 80),
            PaddedRow("Insert OFF    At line-1     At column-1       Port- LPT1   "
                      "Paperend alert- OFF"));
  EXPECT_EQ(ShownAttr(25, 1), kReversed);
  // The insert field covers columns 1 to 11 and the line number starts at 15; the gap keeps the
  // normal colour.
  EXPECT_EQ(ShownAttr(25, 12), kNormal);
  EXPECT_EQ(ShownAttr(25, 60), kReversed);
  EXPECT_EQ(backend_.cursor_row(), 20);
  EXPECT_EQ(backend_.cursor_col(), 1);
  EXPECT_EQ(backend_.numlock_offs(), 1) << "before the one key read";
  // Leaving clears the screen in white.
  EXPECT_EQ(console_.buffer().RowText(1), std::string(80, ' '));
  EXPECT_EQ(At(1, 1).attr, 0x0F);
}

TEST_F(TypewriterTest, BoldStretchReachesLpt1ExactlyAndEscPrintsAnEmptyLine) {
  Keys({});
  Type("ABCD");
  Press(F(1));
  Type("EFGH");
  Press(F(1));
  Type("IJ");
  Keys({kReturn, kEsc});
  Run();
  // F1 is pressed with the cursor on columns 5 and 9, so the codes come just before E and before
  // I. The Esc on the empty line still sends CR LF and a paper-end code, because a line is printed
  // before its ending is looked at.
  EXPECT_EQ(ports_.Bytes(kLpt1),
            UseBytes(Line(Hex("41 42 43 44 1B 45 00 45 46 47 48 1B 46 00 49 4A")) + Line("")));
  EXPECT_EQ(ports_.Bytes(kLpt2), "");
  // The printed line is the newest history line; no caret is left under the new line.
  EXPECT_EQ(ShownText(19, 1, 11), "ABCDEFGHIJ ");
  EXPECT_EQ(ShownText(21, 1, 80), std::string(80, ' '));
}

TEST_F(TypewriterTest, PortToggleSendsTheLineToLpt2) {
  Keys({Ctrl('L')});
  Type("ABCD");
  Press(F(1));
  Type("EFGH");
  Press(F(1));
  Type("IJ");
  // The second and third ^L cancel out, which leaves the session on LPT2; the last line and the
  // reset on leaving go there.
  Keys({kReturn, Ctrl('L'), Ctrl('L'), kEsc});
  Run();
  // The port is LPT1 at entry, so it gets the two opening codes and nothing after the first ^L.
  EXPECT_EQ(ports_.Bytes(kLpt1), kReset + kPaperEndOff);
  EXPECT_EQ(ports_.Bytes(kLpt2),
            Line(Hex("41 42 43 44 1B 45 00 45 46 47 48 1B 46 00 49 4A")) + Line("") + kReset);
  EXPECT_EQ(ShownText(25, 47, 10), "Port- LPT2");
}

TEST_F(TypewriterTest, CaretsMarkSwitchedColumnsAndLabelsFollowTheFlags) {
  Type("AB");
  Keys({F(1), F(6)});
  Type("C");
  Keys({F(4), kEsc});
  Run();
  // F1 and F6 both act at column 3 and share one caret; F4 acts at column 4, after the C.
  EXPECT_EQ(ShownText(21, 1, 5), "  ^^ ");
  EXPECT_EQ(ShownAttr(3, 2), kNormal);     // bold off again
  EXPECT_EQ(ShownAttr(5, 25), kReversed);  // elite on
  EXPECT_EQ(ShownAttr(4, 25), kReversed);  // superscript on
  // Elite switched on at the same column takes bold's code away, so only 1B 4D 00 stands before
  // the C. The superscript code lies after the last character and is still sent, ahead of the line
  // end.
  EXPECT_EQ(ports_.Bytes(kLpt1), UseBytes(Line("AB" + Hex("1B 4D 00") + "C" + Hex("1B 53 00"))));
}

TEST_F(TypewriterTest, EightLinesPerInchGoesOutAtOnceAndACancelKeepsItsLabel) {
  ports_.OffAtSend(kLpt1, 3);  // reset, paper-end off, 8 lines on; then off at 8 lines off
  Keys({F(10), F(10)});
  // Mark is taken before Esc is queued and so equals the number of that Esc; the picture under it
  // shows the message waiting for its answer.
  const size_t at_stop = Mark();
  Keys({kEsc});  // cancels at the STOP message
  const size_t after = Mark();
  Keys({kEsc});
  Run();
  EXPECT_EQ(ShownText(10, 1, 40, at_stop), "STOP!!  The printer connected to port LP");
  EXPECT_EQ(ShownAttr(7, 25, after), kReversed);  // still on: the off code never reached paper
  EXPECT_EQ(ShownText(10, 1, 80, after), std::string(80, ' '));
  // F10 leaves a caret although its code goes straight to the printer and is not kept with the
  // line's column codes.
  EXPECT_EQ(ShownText(21, 1, 2, after), "^ ");
  EXPECT_EQ(ports_.Bytes(kLpt1), kReset + kPaperEndOff + Hex("1B 30 00") + Line("") + kReset);
}

TEST_F(TypewriterTest, StopMessageOnTheCurrentPortRetriesOnAnyKeyButEsc) {
  // With no ready readings first and two failed checks scripted, the message appears twice. The
  // opening codes went to LPT1 and use up none of them.
  ports_.OffAtSend(kLpt2, 0, 2);
  Keys({Ctrl('L')});
  Type("AB");
  Keys({F(1)});
  Type("C");
  Keys({kReturn});
  const size_t first_stop = Mark();
  Keys({CharKey(' ')});  // still off: the message again
  const size_t second_stop = Mark();
  Keys({kReturn});  // now on: the whole line goes out
  Keys({kEsc});
  Run();
  for (size_t n : {first_stop, second_stop}) {
    EXPECT_EQ(ShownText(10, 1, 80, n),
              PaddedRow("STOP!!  The printer connected to port LPT2 is turned off, out of paper, "
                        "etc."));
    EXPECT_EQ(ShownText(11, 1, 80, n),
              PaddedRow("Please correct the condition and push return or `Esc` to cancel"));
    // The text before the port name is 38 characters long, so LPT2 starts at column 39. 8Eh is
    // yellow on black with the blink bit, 80h, set.
    EXPECT_EQ(ShownAttr(10, 39, n), 0x8E);  // LPT2 blinks
  }
  EXPECT_EQ(ShownText(10, 1, 80), std::string(80, ' '));
  EXPECT_EQ(Bells(), 2u);  // one with each message
  // The line is there once: the check comes before the bytes are written, so a retry repeats
  // nothing.
  EXPECT_EQ(ports_.Bytes(kLpt2), Line("AB" + Hex("1B 45 00") + "C") + Line("") + kReset);
  EXPECT_EQ(ports_.Bytes(kLpt1), kReset + kPaperEndOff);
}

TEST_F(TypewriterTest, ACancelledLineDropsItsRestItsLineEndAndThePaperEndCode) {
  // The two ready readings serve the opening reset and paper-end code, so the printer is off when
  // HELLO is due.
  ports_.OffAtSend(kLpt1, 2);
  Type("HELLO");
  Keys({kReturn, kEsc});  // Esc at the STOP message
  Type("NEXT");
  Keys({kEsc});
  Run();
  // Nothing of HELLO is here, not even its CR LF or paper-end code. The Esc only answered the
  // message, and typing went on with a fresh line.
  EXPECT_EQ(ports_.Bytes(kLpt1), UseBytes(Line("NEXT")));
  EXPECT_EQ(ShownText(19, 1, 6), "HELLO ");  // the cancelled line still entered the history
}

TEST_F(TypewriterTest, ACancelAtTheFirstResetReturnsAtOnce) {
  // Selected and not busy is not enough: with paper out the printer never counts as ready, so the
  // message comes back after the x.
  ports_[kLpt1].SetStatus(kPrinterOutOfPaper | kPrinterSelected | kPrinterNotBusy);
  Keys({CharKey('x'), kEsc});  // one retry, then Esc
  Run();
  // Both keys were used up by the message. The typing line was never reached, or it would have
  // asked for a third.
  EXPECT_EQ(backend_.keys_left(), 0u);
  EXPECT_EQ(ports_.Bytes(kLpt1), "");
  EXPECT_EQ(ShownText(10, 1, 38), "STOP!!  The printer connected to port ");
}

TEST_F(TypewriterTest, NoResetOnLeavingWhenThePrinterIsNotReady) {
  ports_[kLpt2].ScriptStatus({kPrinterReady, kPrinterReady});  // the empty line, paper-end off
  ports_[kLpt2].SetStatus(kPrinterSelected);                   // then busy for good
  Keys({Ctrl('L'), kEsc});
  Run();
  EXPECT_EQ(ports_.Bytes(kLpt2), Line(""));
  // One reading for each of the two sends, then 501 for the check before the last reset. That
  // check gives up without a STOP message, so the script needs no key to answer it.
  EXPECT_EQ(ports_[kLpt2].status_reads(), 2 + 501);
}

TEST_F(TypewriterTest, EveryPieceOfALongLineIsPrecededByAReadinessCheck) {
  // F9 turns alternate on and off by turns, but both codes are 1B 04 00, so each a is preceded by
  // the same three bytes. That makes 240 bytes and CR LF, more than goes out in one piece.
  for (int i = 0; i < 60; ++i) Keys({F(9), CharKey('a')});  // 4 bytes a character
  Keys({kEsc});
  Run();
  std::string line;
  for (int i = 0; i < 60; ++i) line += Hex("1B 04 00") + "a";
  EXPECT_EQ(ports_.Bytes(kLpt1), UseBytes(Line(line)));
  EXPECT_EQ(ports_[kLpt1].writes(), 6);  // reset, paper-end off, 2 pieces, paper-end off, reset
  // A ready printer answers at the first reading, so there is one for each of the six writes and
  // one for the check before the reset.
  EXPECT_EQ(ports_[kLpt1].status_reads(), 6 + 1);  // and the check before the last reset
}

TEST_F(TypewriterTest, EditingCommandsShapeThePrintedText) {
  struct Case {
    const char* name;
    std::vector<PcKey> keys;
    std::string printed;
    // Cases that name no ending leave with Esc; the last two show the other exit keys.
    PcKey ending = kEsc;
  };
  const PcKey left = ExtendedKey(kScanLeft), right = ExtendedKey(kScanRight);
  const PcKey home = ExtendedKey(kScanHome), del = ExtendedKey(kScanDel);
  const PcKey ins = ExtendedKey(kScanIns), bs = CharKey(kKeyBackspace);
  auto typed = [](std::string_view s) {
    std::vector<PcKey> k;
    for (char c : s) k.push_back(CharKey(static_cast<uint8_t>(c)));
    return k;
  };
  // Lets a row mix typed text with lists of special keys in the order they are pressed.
  auto join = [](std::vector<std::vector<PcKey>> parts) {
    std::vector<PcKey> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const Case cases[] = {
      {"overwrite by default", join({typed("ABC"), {left, left}, typed("x")}), "AxC"},
      {"insert mode", join({typed("ABC"), {left, left, ins}, typed("x")}), "AxBC"},
      {"^G and Del remove under the cursor", join({typed("ABCD"), {home, Ctrl('G'), del}}), "CD"},
      {"^G at the end does nothing", join({typed("AB"), {Ctrl('G')}}), "AB"},
      {"backspace and ^H and 127", join({typed("ABCDE"), {bs, Ctrl('H'), CharKey(127)}}), "AB"},
      {"^S ^D move", join({typed("ABC"), {Ctrl('S'), Ctrl('S'), Ctrl('D')}, typed("z")}), "ABz"},
      {"^A then ^F", join({typed("ABC"), {Ctrl('A'), Ctrl('F')}, typed("D")}), "ABCD"},
      {"right arrow stops at the end", join({typed("AB"), {home, right, right, right}, typed("C")}),
       "ABC"},
      {"^Y erases the line and its codes", join({typed("AB"), {F(8), Ctrl('Y')}, typed("C")}), "C"},
      {"^Q ends like Esc", join({typed("Q")}), "Q", Ctrl('Q')},
      {"Ctrl+Home ends like Esc", join({typed("H")}), "H", ExtendedKey(kScanCtrlHome)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own console, shell, ports and setup, so the insert mode, margins or output
    // of one cannot reach the next. The fixture's own members stay unused here.
    HeadlessConsole h;
    Shell shell(h.console());
    FakePorts ports;
    TypewriterSetup setup;
    for (PcKey k : c.keys) h.Press(k);
    h.Press(c.ending);
    RunTypewriter(shell, setup, ports.printers);
    EXPECT_EQ(ports.Bytes(kLpt1), UseBytes(Line(c.printed)));
  }
}

TEST_F(TypewriterTest, BellsForKeysWithoutMeaningAndAtTheLimits) {
  // Six keys the editor has no use for, then three moves with nowhere to go on an empty line: ^S
  // and backspace at its start, right arrow at its end. Each rings once and leaves the line as it
  // was.
  Keys({ExtendedKey(kScanUp), ExtendedKey(kScanDown), ExtendedKey(kScanEnd), Ctrl('E'),
        CharKey(kKeyCtrlEnter), CharKey(0x82), Ctrl('S'), CharKey(kKeyBackspace),
        ExtendedKey(kScanRight)});
  Keys({kEsc});
  Run();
  EXPECT_EQ(Bells(), 9u);
  EXPECT_EQ(ports_.Bytes(kLpt1), UseBytes(Line("")));
}

TEST_F(TypewriterTest, ALineHolds79CharactersAndThe80thRings) {
  Type(std::string(79, 'a'));
  Type("b");
  Keys({kEsc});
  Run();
  EXPECT_EQ(Bells(), 1u);
  EXPECT_EQ(ShownLine(80), std::string(79, 'a') + " ");
  // After 79 characters the cursor stands at column 1 + 79 = 80, one past the field, where b is
  // refused.
  EXPECT_EQ(ShownText(25, 29, 14), "At column-80  ");
  EXPECT_EQ(ports_.Bytes(kLpt1), UseBytes(Line(std::string(79, 'a'))));
}

TEST_F(TypewriterTest, InsertOnAFullLinePushesTheTextRightAndDropsTheLast) {
  Type("Z" + std::string(77, 'm') + "Y");
  Keys({ExtendedKey(kScanIns), Ctrl('A')});
  Type("<");
  Keys({kEsc});
  Run();
  // The line was full with 1 + 77 + 1 = 79 characters, so putting < in front pushes the Y out and
  // the length stays 79.
  EXPECT_EQ(ports_.Bytes(kLpt1), UseBytes(Line("<Z" + std::string(77, 'm'))));
  EXPECT_EQ(ShownText(25, 1, 11), "Insert ON  ");
}

TEST_F(TypewriterTest, TabOnAnEmptyLineRunsToOffset78WithBlanks) {
  Keys({CharKey(kKeyTab)});
  Type("x");
  Keys({kEsc});
  Run();
  // Tab fills the line with 78 blanks up to the stop, and x takes the 79th and last place.
  EXPECT_EQ(ports_.Bytes(kLpt1), UseBytes(Line(std::string(78, ' ') + "x")));
}

TEST_F(TypewriterTest, ATabStopSetWithCtrlTStopsTheTab) {
  for (int i = 0; i < 10; ++i) Type("a");
  // ^T sets a stop at offset 10, where the tenth a left the cursor. From the start of the line Tab
  // then moves there across the text without changing it.
  Keys({Ctrl('T'), Ctrl('A'), CharKey(kKeyTab)});
  Type("|");
  Keys({Ctrl('F'), CharKey(kKeyTab), CharKey(kKeyTab)});  // past the text: pads with blanks
  Type("!");
  Keys({kEsc});
  Run();
  EXPECT_EQ(ShownText(22, 11, 1), "T");
  EXPECT_TRUE(setup_.tab_stops[10]);
  // After the bar the text is 11 long, so the next Tab adds 78 - 11 = 67 blanks. The second finds
  // the cursor already at 78 and adds none.
  EXPECT_EQ(ports_.Bytes(kLpt1), UseBytes(Line("aaaaaaaaaa|" + std::string(67, ' ') + "!")));
}

TEST_F(TypewriterTest, TabDoesNothingNearTheEndOfTheLine) {
  Type(std::string(77, 'q'));
  Keys({CharKey(kKeyTab)});
  Type("r");
  Keys({kEsc});
  Run();
  // The stop at 78 is only one place ahead of offset 77, yet Tab stays put: r follows the last q
  // directly, and no bell rings.
  EXPECT_EQ(ports_.Bytes(kLpt1), UseBytes(Line(std::string(77, 'q') + "r")));
  EXPECT_EQ(Bells(), 0u);
}

TEST_F(TypewriterTest, MarginsTenAndSeventy) {
  Type("gone");
  PickMargins(10, 70);
  Type("ABC");
  Keys({kReturn, kEsc});
  Run();
  EXPECT_EQ(setup_.left_margin, 10);
  EXPECT_EQ(setup_.line_length, 60);
  // The dialog adds a stop two places before the end of the line, 60 - 2 = 58, and keeps the
  // earlier one at 78.
  for (int k = 0; k < kTabStopCount; ++k) EXPECT_EQ(setup_.tab_stops[k], k == 58 || k == 78) << k;
  EXPECT_EQ(ShownText(23, 1, 80),
            PaddedRow(std::string(9, ' ') +
                      "1234567890123456789012345678901234567890123456789012345678901"));
  EXPECT_EQ(ShownText(24, 10, 61), "       10|       20|       30|       40|       50|       60| ");
  EXPECT_EQ(ShownText(20, 1, 80), PaddedRow(std::string(9, ' ') + std::string(60, '_')));
  // Offset 58 from left margin 10 is column 68. The stop at 78 lies beyond a line of 60 and gets
  // no mark.
  EXPECT_EQ(ShownText(22, 1, 80), PaddedRow(std::string(67, ' ') + "T"));
  EXPECT_EQ(ShownText(9, 1, 80), std::string(80, ' '));
  EXPECT_EQ(ShownText(19, 1, 13), "         ABC ");
  // Each printed line starts with left margin - 1 = 9 blanks, the empty one too. "gone" was
  // dropped by ^B and never printed.
  EXPECT_EQ(ports_.Bytes(kLpt1),
            UseBytes(Line(std::string(9, ' ') + "ABC") + Line(std::string(9, ' '))));
}

TEST_F(TypewriterTest, MarginDialogPromptsAndLimits) {
  Type("old text");
  Keys({F(2), Ctrl('B')});
  const size_t in_left = Mark();
  Keys({CharKey(kKeyBackspace)});              // left of column 1: bell
  // Of the 74 spaces, 69 carry the cursor from column 1 to 70 and the other five ring.
  for (int c = 1; c < 75; ++c) Type(" ");      // stops at column 70: five bells
  Keys({ExtendedKey(kScanUp), CharKey('L')});  // bell, then the left margin
  const size_t in_right = Mark();
  Keys({CharKey(kKeyBackspace), CharKey(127)});  // not left of the left margin: two bells
  // Ten of these 15 spaces reach column 80 and five ring, so the length becomes 80 - 70 = 10.
  for (int c = 70; c < 85; ++c) Type(" ");       // stops at column 80: five bells
  Keys({CharKey('r')});
  const size_t after = Mark();
  Keys({kEsc});
  Run();
  EXPECT_EQ(Bells(), 1u + 5 + 1 + 2 + 5);
  EXPECT_EQ(ShownText(9, 1, 80, in_left),
            PaddedRow("Move to left margin with space bar then push `L` or `Esc` to cancel "));
  EXPECT_EQ(ShownAttr(9, 1, in_left), 0x0E);
  // The line in hand is gone with its codes and caret before the dialog starts.
  EXPECT_EQ(ShownText(20, 1, 80, in_left), std::string(79, '_') + " ");
  EXPECT_EQ(ShownText(21, 1, 80, in_left), std::string(80, ' '));
  EXPECT_EQ(ShownText(9, 1, 80, in_right),
            PaddedRow("Use space bar to move to right margin and push `R` or `Esc` to cancel "));
  EXPECT_EQ(ShownText(9, 1, 80, after), std::string(80, ' '));
  EXPECT_EQ(setup_.left_margin, 70);
  EXPECT_EQ(setup_.line_length, 10);
  // Of the stops at 8 and 78 only the first lies within a line of 10.
  EXPECT_EQ(ShownText(22, 1, 80, after), PaddedRow(std::string(77, ' ') + "T"));
  // The left margin of 70 gives 69 blanks. Neither "old text" nor the F2 code reaches the printer.
  EXPECT_EQ(ports_.Bytes(kLpt1), UseBytes(Line(std::string(69, ' '))));
}

TEST_F(TypewriterTest, EscInTheMarginDialogKeepsTheMarginsButNotTheLine) {
  Type("lost");
  // L is pushed at column 3, but the Esc in the second half of the dialog drops that choice as
  // well.
  Keys({Ctrl('B'), CharKey(' '), CharKey(' '), CharKey('L'), CharKey(' '), kEsc});
  Type("kept");
  Keys({kEsc});
  Run();
  EXPECT_EQ(setup_.left_margin, 1);
  EXPECT_EQ(setup_.line_length, 79);
  // Even a cancelled dialog adds its stop, worked out from the unchanged length: 79 - 2 = 77.
  for (int k = 0; k < kTabStopCount; ++k) EXPECT_EQ(setup_.tab_stops[k], k == 77 || k == 78) << k;
  EXPECT_EQ(ShownText(22, 78, 2), "TT");
  EXPECT_EQ(ports_.Bytes(kLpt1), UseBytes(Line("kept")));
}

TEST_F(TypewriterTest, MarginsAndTabStopsLastFromOneUseToTheNext) {
  PickMargins(5, 25);
  Keys({kEsc});
  Run();
  ports_[kLpt1].ClearBytes();
  // ^T on the empty line sets the stop at offset 0. It gets no T on screen, because the marks are
  // drawn from offset 1 on.
  Keys({Ctrl('T'), kEsc});
  Run();
  EXPECT_EQ(setup_.left_margin, 5);
  EXPECT_EQ(setup_.line_length, 20);
  EXPECT_TRUE(setup_.tab_stops[0]);
  // Left margin 5 from the first use still holds and gives four blanks.
  EXPECT_EQ(ports_.Bytes(kLpt1), UseBytes(Line("    ")));
}
TEST_F(TypewriterTest, HelpPanelScrollsThroughItsFourteenEntries) {
  for (int i = 0; i < 7; ++i) Keys({Ctrl('C')});  // entries 5 .. 11
  const size_t at_11 = Mark();
  for (int i = 0; i < 3; ++i) Keys({Ctrl('C')});  // 12, 13, 14
  const size_t at_14 = Mark();
  // The position wraps: 14 % 14 + 1 = 1.
  Keys({Ctrl('C')});  // 1 again
  const size_t at_1 = Mark();
  Keys({kEsc});
  Run();
  auto panel = [&](size_t n) {
    return ShownText(5, 50, 31, n) + "|" + ShownText(6, 50, 31, n) + "|" + ShownText(7, 50, 31, n) +
           "|" + ShownText(8, 50, 31, n);
  };
  const std::string blank(31, ' ');
  // Entry 11 takes two lines, so the three visible ones hold entry 10 and both halves of 11.
  EXPECT_EQ(panel(at_11), PadRight(" ^P -Turn On/Off paperend sig", 31) + "|" +
                              PadRight(" Insert -(ON) Insert chars", 31) + "|" +
                              PadRight("        at cursor position", 31) + "|" + blank);
  EXPECT_EQ(panel(at_14), PadRight("        at cursor position", 31) + "|" +
                              PadRight(" Tab -Move to next tab stop", 31) + "|" +
                              PadRight(" ^L - Change print port", 31) + "|" + blank);
  EXPECT_EQ(panel(at_1), PadRight(" Tab -Move to next tab stop", 31) + "|" +
                             PadRight(" ^L - Change print port", 31) + "|" +
                             PadRight(" ^S or Left Arrow -Move left", 31) + "|" + blank);
  EXPECT_EQ(ShownAttr(8, 50, at_1), 0x70);
}

TEST_F(TypewriterTest, PaperEndAlertIsSentAfterEveryLineWhileOn) {
  Keys({Ctrl('P')});
  Type("A");
  const size_t after_line = Mark();
  Keys({kReturn, Ctrl('P')});
  Type("B");
  Keys({kEsc});
  Run();
  // ^P sends nothing by itself; it decides which code follows the next line. A gets the on code,
  // and B gets the off code after the second ^P.
  EXPECT_EQ(ports_.Bytes(kLpt1),
            kReset + kPaperEndOff + "A\r\n" + kPaperEndOn + "B\r\n" + kPaperEndOff + kReset);
  EXPECT_EQ(ShownText(25, 60, 21, after_line), "Paperend alert- ON   ");
  // The ON text is 18 characters long and covers columns 60 to 77. Column 78 is normal again, so
  // no reversed cell of the longer OFF text is left.
  EXPECT_EQ(ShownAttr(25, 78, after_line), kNormal);
  EXPECT_EQ(ShownText(25, 60, 21), "Paperend alert- OFF  ");
}

TEST_F(TypewriterTest, TheLastSevenLinesStayAboveTheTypingLine) {
  for (char c = '1'; c <= '8'; ++c) {
    Type(std::string(3, c));
    Keys({kReturn});
  }
  Keys({kEsc});
  Run();
  for (int row = 13; row <= 19; ++row) {
    // Eight lines went through seven rows, so the 1s have dropped out: row 13 shows the 2s and row
    // 19 the 8s.
    const char c = static_cast<char>('2' + row - 13);
    EXPECT_EQ(ShownText(row, 1, 80), PaddedRow(std::string(3, c))) << row;
  }
  EXPECT_EQ(ShownText(25, 15, 9), "At line-9");
  EXPECT_EQ(ShownText(20, 1, 80), std::string(79, '_') + " ");
}

TEST_F(TypewriterTest, FinishedLineLosesItsUnderscoresBeforeItIsPrinted) {
  Type("AB");
  Keys({kReturn, kEsc});
  Run();
  // The history shows the line; before the Esc the fresh typing line is all underscores.
  EXPECT_EQ(ShownText(19, 1, 3), "AB ");
  EXPECT_EQ(console_.buffer().Text(20, 1, 5), "     ") << "the last line was finished too";
}

TEST_F(TypewriterTest, CtrlTTogglesAStopOffAgain) {
  Type("aaaaa");
  Keys({Ctrl('T'), Ctrl('T'), kEsc});
  Run();
  // The cursor stays at offset 5 between the two ^T, so the second clears the stop the first one
  // set. Its mark would stand at column 6; the default stop keeps its T at column 79.
  EXPECT_FALSE(setup_.tab_stops[5]);
  EXPECT_EQ(ShownText(22, 6, 1), " ");
  EXPECT_EQ(ShownText(22, 79, 1), "T");
}

}  // namespace
}  // namespace stockhand
