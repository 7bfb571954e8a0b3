/*
 * Exercises the printer checks against two fake printers that can refuse writes or play back a
 * list of status bytes. Writes through stream() arrive at lpt1_, while the port routines are given
 * a port number. Keys are queued before the call that will wait for them, and keys_left then tells
 * whether a message really stopped for one.
 */
#include "shell/printer_checks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/fake_printer.h"
#include "shell/shell_fixture.h"

namespace stockhand {
namespace {

class PrinterChecksTest : public ShellFixture, public ::testing::Test {
 protected:
  PrinterChecksTest() {
    auto lpt1 = std::make_unique<FakePrinter>();
    auto lpt2 = std::make_unique<FakePrinter>();
    // The plain pointers are taken before the move, since printers_ owns the fakes from then on.
    // They stay usable as long as printers_ keeps those ports.
    lpt1_ = lpt1.get();
    lpt2_ = lpt2.get();
    printers_.SetPort(kLpt1, std::move(lpt1));
    printers_.SetPort(kLpt2, std::move(lpt2));
  }
  PrinterStream& stream() { return printers_.stream(); }

  Printers printers_;
  FakePrinter* lpt1_;
  FakePrinter* lpt2_;
};

TEST_F(PrinterChecksTest, CheckAfterAGoodLineShowsNothingAndTakesNoKey) {
  stream().WriteLine("line");
  h_.Type("k");
  EXPECT_FALSE(CheckPrinterWrite(shell_, stream(), kPrinterNotResponding));
  // The key is still waiting and the clock has not moved, so the check did not stop for the
  // operator.
  EXPECT_EQ(h_.backend().keys_left(), 1u);
  EXPECT_EQ(h_.now(), 0);
}

TEST_F(PrinterChecksTest, RefusedWriteMidLineLosesTheRestOfItShowsTheMessageAndGoesOn) {
  // The second write from here on is refused: "QTY " gets through, "PART" does not.
  lpt1_->RefuseWrite(2);
  stream().Write("QTY ");
  stream().Write("PART");  // refused
  // Skipped, line end included, because the error status from the refusal has not been taken yet.
  stream().WriteLine(" DESC");
  h_.PressAt(5000, CharKey(' '));
  EXPECT_TRUE(CheckPrinterWrite(shell_, stream(), kPrinterNotResponding));
  // The message ends in a blank and PushAnyKey adds another before its own text: 30 + 14 = 44
  // characters.
  EXPECT_EQ(ShownText(25, 1, 44), "Printer not responding!!! ...  PUSH ANY KEY.");
  EXPECT_EQ(h_.now(), 5000);
  stream().WriteLine("next line");
  EXPECT_FALSE(CheckPrinterWrite(shell_, stream(), kPrinterNotResponding));
  // The broken line is neither repeated nor closed, so the next one follows directly after "QTY ".
  EXPECT_EQ(lpt1_->bytes(), "QTY next line\r\n");
}

TEST_F(PrinterChecksTest, ReorderListMessage) {
  // Refuses from now on, unlike RefuseWrite, which picks out a single write.
  lpt1_->SetRefusing(true);
  stream().WriteLine("x");
  h_.Type(" ");
  EXPECT_TRUE(CheckPrinterWrite(shell_, stream(), kReorderPrinterNotResponding));
  EXPECT_EQ(ShownText(25, 1, 49), "ERROR.. Printer not responding!...  PUSH ANY KEY.");
}

TEST_F(PrinterChecksTest, PrintSpacesWritesBlanksAndChecks) {
  struct Case {
    int16_t n;
    std::string written;
  };
  const Case cases[] = {{5, "     "}, {1, " "}, {0, ""}, {-3, ""}};
  for (const Case& c : cases) {
    lpt1_->ClearBytes();
    PrintSpaces(shell_, stream(), c.n);
    EXPECT_EQ(lpt1_->bytes(), c.written) << c.n;
  }
  // With nothing to write it still takes (and reports) an earlier fault.
  lpt1_->SetRefusing(true);
  stream().Write("x");
  h_.Type(" ");
  PrintSpaces(shell_, stream(), 0);
  // The check has taken the status, so the fault will not be reported a second time.
  EXPECT_EQ(stream().error_status(), 0);
  EXPECT_EQ(h_.backend().keys_left(), 0u);
  EXPECT_EQ(ShownText(25, 1, 25), "Printer not responding!!!");
}

TEST_F(PrinterChecksTest, PrintSpacesAfterARefusalInTheSameLineShowsTheMessage) {
  lpt1_->RefuseWrite(1);
  stream().Write("mark");
  h_.Type(" ");
  PrintSpaces(shell_, stream(), 4);  // its blanks are skipped: the status was still set
  // Gets through because the check inside PrintSpaces has already taken the status.
  stream().Write("rest");
  EXPECT_EQ(lpt1_->bytes(), "rest");
  EXPECT_EQ(h_.backend().keys_left(), 0u);
}

TEST_F(PrinterChecksTest, PrinterReadyOnlyOnExactlyReady) {
  struct Case {
    // Readings returned first, one per call; after them the port answers with `steady`.
    std::vector<uint8_t> script;
    uint8_t steady;
    bool ready;
    int readings;
  };
  // Two busy readings and then 0x90 make three. With 500 busy ones the 501st is the first ready
  // one and just counts; with 501 the limit is used up before 0x90 is ever read.
  const Case cases[] = {
      {{}, 0x90, true, 1},
      {{}, 0x10, false, 501},  // selected but busy, to the last reading
      {{}, 0xD0, false, 501},  // acknowledge bit set
      {{}, 0xB0, false, 501},  // out of paper
      {{0x10, 0x10}, 0x90, true, 3},
      {std::vector<uint8_t>(500, 0x10), 0x90, true, 501},  // ready at the last reading
      {std::vector<uint8_t>(501, 0x10), 0x90, false, 501},
  };
  for (const Case& c : cases) {
    FakePrinter port;
    port.ScriptStatus(c.script);
    port.SetStatus(c.steady);
    // The cast prints the status as a number instead of a character.
    EXPECT_EQ(PrinterReady(port), c.ready) << int(c.steady) << " after " << c.script.size();
    EXPECT_EQ(port.status_reads(), c.readings);
  }
}

TEST_F(PrinterChecksTest, CheckPrinterOnAReadyPortShowsNothing) {
  // Starts as true to show that CheckPrinter itself sets it to false.
  bool cancel = true;
  CheckPrinter(shell_, printers_, kLpt2, cancel);
  EXPECT_FALSE(cancel);
  EXPECT_EQ(h_.Text(10, 1, 80), std::string(80, ' '));
  EXPECT_TRUE(h_.backend().bells().empty());
}

TEST_F(PrinterChecksTest, CheckPrinterShowsStopUntilReadyAndAnyKeyButEscRetries) {
  // Not ready through three rounds of readings; Space, then Return retry.
  lpt2_->ScriptStatus(std::vector<uint8_t>(3 * 501, 0x10));
  // One key per failed round. The fourth round finds the script used up and the port ready, so no
  // further key is needed.
  h_.Type(" ");
  h_.Press(CharKey(kKeyEnter));
  h_.Press(CharKey('x'));
  bool cancel = true;
  CheckPrinter(shell_, printers_, kLpt2, cancel);
  EXPECT_FALSE(cancel);
  EXPECT_EQ(h_.backend().keys_left(), 0u);
  // Every round that fails shows the message anew and rings once.
  EXPECT_EQ(h_.backend().bells().size(), 3u);
  // As shown while it waited for the last key.
  const std::string stop = "STOP!!  The printer connected to port ";
  EXPECT_EQ(ShownText(10, 1, 76), stop + "LPT2 is turned off, out of paper, etc.");
  EXPECT_EQ(ShownAttr(10, 1), 0x0E);
  // The text before the port name is 38 characters long, so "LPT2" takes columns 39 to 42.
  EXPECT_EQ(ShownAttr(10, 39), 0x8E);  // "LPT2" blinks
  EXPECT_EQ(ShownAttr(10, 42), 0x8E);
  EXPECT_EQ(ShownAttr(10, 43), 0x0E);
  EXPECT_EQ(ShownText(11, 1, 63),
            "Please correct the condition and push return or `Esc` to cancel");
  // Afterwards both rows are blank and the text colour is light cyan.
  EXPECT_EQ(h_.Text(10, 1, 80), std::string(80, ' '));
  EXPECT_EQ(h_.Text(11, 1, 80), std::string(80, ' '));
  // The low four bits hold the text colour; the background is left out of the comparison.
  EXPECT_EQ(h_.console().text_attr() & 0x0F, 11);
}

TEST_F(PrinterChecksTest, EscCancelsAndNothingIsSent) {
  // Never the ready value, so without Esc the loop would go on asking.
  lpt1_->SetStatus(0x08);
  h_.Press(CharKey(kKeyEsc));
  bool cancel = false;
  SendToPrinter(shell_, printers_, "ABC\r\n", kLpt1, cancel);
  EXPECT_TRUE(cancel);
  EXPECT_EQ(lpt1_->writes(), 0);
  EXPECT_EQ(ShownText(10, 39, 4), "LPT1");
}

TEST_F(PrinterChecksTest, SendToPrinterSendsTheBytesUnchangedToItsPort) {
  // The length 8 is given because the text contains a zero byte. The literal is split after \x00
  // since B would otherwise be read as another hex digit.
  const std::string codes("A\x1B\x45\x00" "B\x1A\r\n", 8);
  bool cancel = true;
  SendToPrinter(shell_, printers_, codes, kLpt2, cancel);
  EXPECT_FALSE(cancel);
  EXPECT_EQ(lpt2_->bytes(), codes);
  // Nothing went to the other port, so the number given really selects the printer.
  EXPECT_EQ(lpt1_->writes(), 0);
  // A refused send is not noticed: the caller goes on.
  lpt2_->SetRefusing(true);
  SendToPrinter(shell_, printers_, "lost", kLpt2, cancel);
  EXPECT_FALSE(cancel);
}

}  // namespace
}  // namespace stockhand
