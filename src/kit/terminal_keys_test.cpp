// The key names the terminal backend hands to KeyDecoder come from ncurses' own keyname(); this
// checks that the codes ncurses delivers decode to the PC keys.
#include <curses.h>
#include <gtest/gtest.h>

#include "kit/key_decoder.h"

namespace stockhand {
namespace {

TEST(TerminalKeys, NcursesKeyCodesDecodeToPcKeys) {
  struct Case {
    int code;
    PcKey key;
  };
  const Case cases[] = {
      {KEY_F(1), ExtendedKey(kScanF1)},        {KEY_F(10), ExtendedKey(kScanF10)},
      {KEY_F(12), ExtendedKey(kScanF12)},      {KEY_F(13), ExtendedKey(kScanShiftF1)},
      {KEY_HOME, ExtendedKey(kScanHome)},      {KEY_END, ExtendedKey(kScanEnd)},
      {KEY_UP, ExtendedKey(kScanUp)},          {KEY_DOWN, ExtendedKey(kScanDown)},
      {KEY_LEFT, ExtendedKey(kScanLeft)},      {KEY_RIGHT, ExtendedKey(kScanRight)},
      {KEY_PPAGE, ExtendedKey(kScanPgUp)},     {KEY_NPAGE, ExtendedKey(kScanPgDn)},
      {KEY_IC, ExtendedKey(kScanIns)},         {KEY_DC, ExtendedKey(kScanDel)},
      {KEY_BTAB, ExtendedKey(kScanShiftTab)},  {KEY_ENTER, CharKey(kKeyEnter)},
      {KEY_BACKSPACE, CharKey(kKeyBackspace)},
  };
  for (const Case& c : cases) {
    const char* name = keyname(c.code);
    ASSERT_NE(name, nullptr) << c.code;
    const DecodedKey d = KeyDecoder::FromKeyName(name);
    EXPECT_EQ(d.status, DecodeStatus::kKey) << name;
    EXPECT_EQ(d.key, c.key) << name;
  }
}

}  // namespace
}  // namespace stockhand
