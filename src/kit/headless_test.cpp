/*
 * Checks the key script, the virtual clock, the sound log and the text dump through a real
 * Console, so each case covers the console and the headless backend together. Expected times are
 * exact, because only waits and delays move the clock.
 */
#include "kit/headless.h"

#include <gtest/gtest.h>

namespace stockhand {
namespace {

TEST(HeadlessKeys, UntimedKeysArriveOnlyWhenTheProgramWaits) {
  HeadlessConsole h;
  Console& c = h.console();
  h.Type("ab");
  EXPECT_FALSE(c.KeyPressed());  // polling does not make the operator type
  c.FlushKeys();                 // so a flush before a prompt keeps the script
  EXPECT_EQ(h.backend().keys_left(), 2u);
  EXPECT_TRUE(c.WaitForKey(40));
  EXPECT_EQ(h.now(), 0);  // typed at once
  EXPECT_TRUE(c.KeyPressed());
  EXPECT_EQ(c.ReadPcKey(), CharKey('a'));
  EXPECT_FALSE(c.KeyPressed());
  EXPECT_EQ(c.ReadPcKey(), CharKey('b'));
}

TEST(HeadlessKeys, TimedKeyArrivesAtItsTime) {
  HeadlessConsole h;
  Console& c = h.console();
  h.PressAt(1000, CharKey('x'));
  int waits = 0;
  while (!c.WaitForKey(40)) ++waits;  // a flash-message style loop
  EXPECT_EQ(waits, 24);               // 960 ms of whole waits; the 25th ends early at 1000
  EXPECT_EQ(h.now(), 1000);
  EXPECT_EQ(c.ReadPcKey(), CharKey('x'));
}

TEST(HeadlessKeys, TimedKeySeenByPollingOnceTimeHasPassed) {
  HeadlessConsole h;
  Console& c = h.console();
  h.PressAt(300, CharKey('y'));
  c.Delay(299);
  EXPECT_FALSE(c.KeyPressed());
  c.Delay(1);
  EXPECT_TRUE(c.KeyPressed());
  // The key has already arrived, so the flush discards it and keys_left drops to 0; an untimed key
  // would have stayed in the script.
  c.FlushKeys();
  EXPECT_FALSE(c.KeyPressed());
  EXPECT_EQ(h.backend().keys_left(), 0u);
}

TEST(HeadlessKeys, ReadWaitsForATimedKey) {
  HeadlessConsole h;
  h.Type("1");
  h.PressAt(5000, ExtendedKey(kScanF5));
  Console& c = h.console();
  EXPECT_EQ(c.ReadPcKey(), CharKey('1'));
  EXPECT_EQ(h.now(), 0);
  EXPECT_EQ(c.ReadPcKey(), ExtendedKey(kScanF5));
  EXPECT_EQ(h.now(), 5000);
}

TEST(HeadlessKeys, WaitWithoutKeysSpendsTheTimeout) {
  HeadlessConsole h;
  // The script is empty and the policy is still kAbort, but a wait with a limit just times out.
  EXPECT_FALSE(h.console().WaitForKey(3960));
  EXPECT_EQ(h.now(), 3960);
}

TEST(HeadlessKeys, EscapePolicyEndsScreensWhenTheScriptIsSpent) {
  HeadlessConsole h;
  h.backend().set_exhausted_policy(ExhaustedPolicy::kEscape);
  EXPECT_EQ(h.console().ReadPcKey(), CharKey(kKeyEsc));
}

TEST(HeadlessKeysDeathTest, SpentScriptAbortsWithTheScreen) {
  EXPECT_DEATH(
      {
        HeadlessConsole h;
        h.console().WriteAt(3, 1, "last screen", 0x07);
        h.console().ReadPcKey();
      },
      "headless key script exhausted(.|\n)*last screen");
}

TEST(HeadlessSound, TonesAndBellsCarryTheirVirtualTimes) {
  HeadlessConsole h;
  Console& c = h.console();
  c.Tone(100);
  c.Delay(50);
  c.Tone(500);
  c.Delay(100);
  c.Silence();
  c.Bell();
  // Each tone carries the sum of the delays before it: 0, then 50, then 50 + 100 = 150, where
  // Silence is logged as 0 Hz.
  const std::vector<ToneEvent> want = {{0, 100}, {50, 500}, {150, 0}};
  EXPECT_EQ(h.backend().tones(), want);
  EXPECT_EQ(h.backend().bells(), std::vector<int64_t>{150});
}

TEST(HeadlessDump, ShowsTheScreenAsText) {
  HeadlessConsole h;
  h.console().WriteAt(2, 1, "\xC9\xCD\xBB", 0x07);
  const std::string dump = h.Dump();
  // The leading line break shows that the text starts row 2, and the box characters show that
  // CP437 bytes came out as UTF-8.
  EXPECT_NE(dump.find("\n╔═╗ "), std::string::npos);
}

}  // namespace
}  // namespace stockhand
