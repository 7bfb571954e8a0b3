/*
 * Pins the translation from terminal input to PC keys with tables of inputs and expected results,
 * one test for each entry point of KeyDecoder, plus the Alt letter codes and the numeric forms of
 * PcKey. Most expected scan codes are written as plain numbers, so a wrong constant in the key
 * header shows up instead of cancelling out. The last test feeds generated bytes to check rules
 * that hold for every result, not particular keys.
 */
#include "kit/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace stockhand {
namespace {

// Ext and Ch build on this, so the tables compare status and key together in one equality.
constexpr DecodedKey K(PcKey key) {
  return DecodedKey{DecodeStatus::kKey, key};
}
constexpr DecodedKey Ext(uint8_t scan) {
  return K(ExtendedKey(scan));
}
constexpr DecodedKey Ch(uint8_t ch) {
  return K(CharKey(ch));
}
// Both carry an empty key, so a result that is ignored or refused but still holds a key fails the
// comparison.
constexpr DecodedKey kIgnored{DecodeStatus::kIgnored, {}};
constexpr DecodedKey kRefused{DecodeStatus::kRefused, {}};

TEST(KeyDecoder, NcursesKeyNames) {
  struct Case {
    const char* name;
    DecodedKey want;
  };
  // Function numbers cover each modifier group and its edges. Number 22 is group 1, index 9, so
  // Shift+F10 at 84 + 9 = 93; 36 is the last with Ctrl, so Ctrl+F12 at 138; 61 is the first out of
  // range. KEY_SLEFT and kLFT2 expect the plain code 75, since Shift does not change cursor keys.
  // kHOM9 has a digit outside the accepted 2 to 7.
  const Case cases[] = {
      {"KEY_F(1)", Ext(59)},    {"KEY_F(5)", Ext(63)},   {"KEY_F(10)", Ext(68)},
      {"KEY_F(11)", Ext(133)},  {"KEY_F(12)", Ext(134)}, {"KEY_F(13)", Ext(84)},
      {"KEY_F(22)", Ext(93)},   {"KEY_F(25)", Ext(94)},  {"KEY_F(49)", Ext(104)},
      {"KEY_F(36)", Ext(138)},  {"KEY_F(61)", kIgnored}, {"KEY_F()", kIgnored},
      {"KEY_F(1x)", kIgnored},  {"KEY_HOME", Ext(71)},   {"KEY_UP", Ext(72)},
      {"KEY_PPAGE", Ext(73)},   {"KEY_LEFT", Ext(75)},   {"KEY_RIGHT", Ext(77)},
      {"KEY_END", Ext(79)},     {"KEY_DOWN", Ext(80)},   {"KEY_NPAGE", Ext(81)},
      {"KEY_IC", Ext(82)},      {"KEY_DC", Ext(83)},     {"KEY_A1", Ext(71)},
      {"KEY_C3", Ext(81)},      {"KEY_B2", Ext(76)},     {"KEY_SLEFT", Ext(75)},
      {"KEY_SR", Ext(72)},      {"KEY_BTAB", Ext(15)},   {"KEY_ENTER", Ch(13)},
      {"KEY_BACKSPACE", Ch(8)}, {"kHOM5", Ext(119)},     {"kNXT5", Ext(118)},
      {"kPRV5", Ext(132)},      {"kEND5", Ext(117)},     {"kLFT5", Ext(115)},
      {"kRIT5", Ext(116)},      {"kUP5", Ext(141)},      {"kDN5", Ext(145)},
      {"kDC5", Ext(147)},       {"kIC5", Ext(146)},      {"kHOM3", Ext(151)},
      {"kLFT2", Ext(75)},       {"kHOM9", kIgnored},     {"KEY_MOUSE", kIgnored},
      {"KEY_RESIZE", kIgnored},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyDecoder::FromKeyName(c.name), c.want) << c.name;
}

TEST(KeyDecoder, Characters) {
  struct Case {
    char32_t c;
    DecodedKey want;
  };
  // The two refused symbols take different paths: the euro sign has no CP437 code, while the
  // smiling face has one below 0x80, where it would pass for a control key.
  const Case cases[] = {
      {U'a', Ch('a')},     {U'Z', Ch('Z')},  {13, Ch(13)},     {10, Ch(kKeyCtrlEnter)},
      {27, Ch(27)},        {3, Ch(3)},       {19, Ch(19)},     {17, Ch(17)},
      {26, Ch(26)},        {9, Ch(9)},       {0x7F, Ch(8)},    {8, Ch(8)},
      {0, kIgnored},       {U'é', Ch(0x82)}, {U'Ç', Ch(0x80)}, {U'ñ', Ch(0xA4)},
      {U'£', Ch(0x9C)},    {U'░', Ch(0xB0)}, {U'€', kRefused}, {U'☺', kRefused},
      {0x1F600, kRefused},
  };
  for (const Case& c : cases) {
    // The cast prints the code point as a number; C++20 deletes narrow stream output for char32_t.
    EXPECT_EQ(KeyDecoder::FromChar(c.c), c.want) << "U+" << std::hex << uint32_t(c.c);
  }
}

TEST(KeyDecoder, EscapeSequences) {
  struct Case {
    const char* bytes;
    DecodedKey want;
  };
  // "21;3~" is F10 with Alt: 5 + 21 - 17 = 9, and 104 + 9 = 113. "15;5~" is F5 with Ctrl, 94 + 4 =
  // 98. The literals for Esc with a digit are split in two because a hex escape takes in every hex
  // digit after it, so the digit would become part of the escape. Near the end come a number in no
  // range, an unknown final letter, a private marker, the letter just past the keypad digits, and
  // input without an Esc.
  const Case cases[] = {
      {"\x1b", Ch(27)},
      {"\x1b\x1b", Ch(27)},
      {"\x1b[A", Ext(72)},
      {"\x1b[B", Ext(80)},
      {"\x1b[C", Ext(77)},
      {"\x1b[D", Ext(75)},
      {"\x1b[H", Ext(71)},
      {"\x1b[F", Ext(79)},
      {"\x1bOH", Ext(71)},
      {"\x1bOF", Ext(79)},
      {"\x1bOP", Ext(59)},
      {"\x1bOS", Ext(62)},
      {"\x1bOM", Ch(13)},
      {"\x1b[1~", Ext(71)},
      {"\x1b[2~", Ext(82)},
      {"\x1b[3~", Ext(83)},
      {"\x1b[4~", Ext(79)},
      {"\x1b[5~", Ext(73)},
      {"\x1b[6~", Ext(81)},
      {"\x1b[11~", Ext(59)},
      {"\x1b[15~", Ext(63)},
      {"\x1b[17~", Ext(64)},
      {"\x1b[21~", Ext(68)},
      {"\x1b[23~", Ext(133)},
      {"\x1b[24~", Ext(134)},
      {"\x1b[[A", Ext(59)},
      {"\x1b[[E", Ext(63)},
      {"\x1b[1;5H", Ext(119)},
      {"\x1b[1;5F", Ext(117)},
      {"\x1b[5;5~", Ext(132)},
      {"\x1b[6;5~", Ext(118)},
      {"\x1b[1;5D", Ext(115)},
      {"\x1b[1;5C", Ext(116)},
      {"\x1b[1;2P", Ext(84)},
      {"\x1b[15;5~", Ext(98)},
      {"\x1b[21;3~", Ext(113)},
      {"\x1b[1;3A", Ext(152)},
      {"\x1b[Z", Ext(15)},
      {"\x1b[27;5;13~", Ch(10)},
      {"\x1b[13;5u", Ch(10)},
      {"\x1b[13u", Ch(13)},
      {"\x1b[9;2u", Ext(15)},
      {"\x1b[97;5u", Ch(1)},
      {"\x1b[97;3u", Ext(30)},
      {"\x1bq", Ext(16)},
      {"\x1bM", Ext(50)},
      {"\x1b"
       "1",
       Ext(120)},
      {"\x1b"
       "0",
       Ext(129)},
      {"\x1b[99~", kIgnored},
      {"\x1b[1;5X", kIgnored},
      {"\x1b[?1;2c", kIgnored},
      {"\x1bOz", kIgnored},
      {"", kIgnored},
      {"abc", kIgnored},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Writes Esc as a word, so that a failure message does not send control bytes to the terminal.
    for (char ch : std::string(c.bytes))
      shown += ch == 27 ? std::string("ESC") : std::string(1, ch);
    EXPECT_EQ(KeyDecoder::FromSequence(c.bytes), c.want) << shown;
  }
}

// The numeric keypad in application mode: the SS3 sequences VT100-like terminals (xterm,
// screen, tmux, the Linux console) send for its keys type the keys' digits and signs.
TEST(KeyDecoder, ApplicationKeypadTypesItsCharacters) {
  const std::pair<const char*, char> cases[] = {
      {"\x1bOp", '0'}, {"\x1bOq", '1'}, {"\x1bOr", '2'}, {"\x1bOs", '3'}, {"\x1bOt", '4'},
      {"\x1bOu", '5'}, {"\x1bOv", '6'}, {"\x1bOw", '7'}, {"\x1bOx", '8'}, {"\x1bOy", '9'},
      {"\x1bOn", '.'}, {"\x1bOl", ','}, {"\x1bOm", '-'}, {"\x1bOk", '+'}, {"\x1bOj", '*'},
      {"\x1bOo", '/'}, {"\x1bOX", '='}, {"\x1bOM", 13},
  };
  for (const auto& [bytes, ch] : cases) {
    // Skips the Esc byte, leaving the printable rest as the label.
    EXPECT_EQ(KeyDecoder::FromSequence(bytes), Ch(static_cast<uint8_t>(ch))) << bytes + 1;
  }
}

// A key ncurses decoded goes by its terminal description's sequence where that has a meaning of
// its own, else by its name: KEY_B2 is keypad 5 on xterm ("\EOu") but the keypad centre of the
// Linux console ("\E[G"); the Linux console's second back-tab ("kcbt2", "\E[Z") is Shift+Tab.
TEST(KeyDecoder, TerminfoKeysGoByTheirSequence) {
  struct Case {
    const char* name;
    const char* sequence;
    DecodedKey want;
  };
  // The first rows have names that would give a cursor key, yet the sequence gives the digit.
  // kpADD, kpZRO and kcbt2 are in no name table, so only the sequence can decode them. KEY_C1 with
  // an empty sequence and KEY_HOME with an unknown one must fall back to the name.
  const Case cases[] = {
      {"KEY_B2", "\x1bOu", Ch('5')},
      {"KEY_B2", "\x1b[G", Ext(kScanCentre)},
      {"KEY_C1", "\x1bOq", Ch('1')},
      {"KEY_A1", "\x1bOw", Ch('7')},
      {"KEY_C3", "\x1bOs", Ch('3')},
      {"KEY_A3", "\x1bOy", Ch('9')},
      {"kpADD", "\x1bOk", Ch('+')},
      {"kpZRO", "\x1bOp", Ch('0')},
      {"kcbt2", "\x1b[Z", Ext(kScanShiftTab)},
      {"KEY_BEG", "\x1bOE", Ext(kScanCentre)},
      {"KEY_C1", "", Ext(kScanEnd)},
      {"KEY_HOME", "\x1b[99~", Ext(kScanHome)},
      {"kHOM5", "\x1b[1;5H", Ext(kScanCtrlHome)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyDecoder::FromTerminfoKey(c.name, c.sequence), c.want) << c.name;
  }
}

// The two code points above 0x7F check that only ASCII letters join: an accented letter typed
// after Esc must not be swallowed.
TEST(KeyDecoder, WhatJoinsAnEsc) {
  // Sequences and Alt keys join the Esc; keys typed after an Esc stay keys of their own.
  const std::pair<char32_t, bool> cases[] = {
      {U'[', true},  {U'O', true},  {U'q', true},   {U'M', true},    {U'0', true},
      {U'9', true},  {0x1B, false}, {U'\r', false}, {U' ', false},   {U'-', false},
      {U'~', false}, {0x7F, false}, {0xE9, false},  {0x2500, false}, {0x08, false},
  };
  for (const auto& [c, joins] : cases) {
    EXPECT_EQ(KeyDecoder::JoinsEscape(c), joins) << "U+" << std::hex << uint32_t(c);
  }
}

TEST(KeyDecoder, RawBytes) {
  EXPECT_EQ(KeyDecoder::FromBytes("x"), Ch('x'));
  EXPECT_EQ(KeyDecoder::FromBytes("\xC3\xA9"), Ch(0x82));      // é in UTF-8
  EXPECT_EQ(KeyDecoder::FromBytes("\xE2\x82\xAC"), kRefused);  // €
  // A lead byte without its continuation is ignored, whereas a byte that can never start a
  // character is refused, so the two kinds of bad input stay apart.
  EXPECT_EQ(KeyDecoder::FromBytes("\xC3"), kIgnored);          // incomplete
  EXPECT_EQ(KeyDecoder::FromBytes("\xFF"), kRefused);          // malformed
  EXPECT_EQ(KeyDecoder::FromBytes("\x1b[A"), Ext(72));
}

TEST(KeyDecoder, AltLetters) {
  // The values follow the keyboard rows, which start at 16, 30 and 44: P is tenth in its row, 16 +
  // 9 = 25, and M seventh in the last, 44 + 6 = 50. Upper and lower case are mixed because both
  // must give the same code.
  EXPECT_EQ(AltLetterScan('q'), 16);
  EXPECT_EQ(AltLetterScan('P'), 25);
  EXPECT_EQ(AltLetterScan('a'), 30);
  EXPECT_EQ(AltLetterScan('L'), 38);
  EXPECT_EQ(AltLetterScan('z'), 44);
  EXPECT_EQ(AltLetterScan('m'), 50);
  EXPECT_EQ(AltLetterScan('1'), 0);
}

TEST(PcKey, MenuByteAndCode) {
  EXPECT_EQ(CharKey(27).MenuByte(), 27);
  // For an extended key the menu byte is the scan code plus 128: F7 is 65, giving 193. A character
  // key gives its own code.
  EXPECT_EQ(ExtendedKey(kScanF7).MenuByte(), 193);
  EXPECT_EQ(ExtendedKey(kScanF5).MenuByte(), 191);
  EXPECT_EQ(ExtendedKey(kScanF8).MenuByte(), 194);
  // Code puts an extended key's scan code in the high byte, so it cannot collide with a character
  // key's code, which stays below 256.
  EXPECT_EQ(ExtendedKey(kScanF1).Code(), 59 << 8);
  EXPECT_EQ(CharKey('s').Code(), 's');
}

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {

TEST(KeyDecoder, AnyBytesGiveADefinedAnswer) {
  // Random input, biased towards escape sequences: never a key with neither a character nor a
  // scan code, never a refused or ignored result that carries a key.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after short periods.
    // Unsigned overflow in the step above wraps by definition.
    return (seed >> 16) & 0x7FFF;
  };
  const char alphabet[] = "\x1b[O;0123456789~ABCDHFPQRSZu~abzM\xC3\xA9\xE2\x82\xAC\x7F";
  for (int i = 0; i < 20000; ++i) {
    std::string bytes;
    const int length = 1 + static_cast<int>(next() % 8);
    // Half of the inputs get an extra Esc in front, so lengths run from 1 to 9 bytes.
    if (next() % 2) bytes.push_back('\x1b');
    for (int k = 0; k < length; ++k) {
      // Three bytes in four come from the alphabet, to reach deep into the parsers, and the rest
      // can be any value, nul included. The - 1 leaves out the literal's closing nul.
      bytes.push_back(next() % 4 ? alphabet[next() % (sizeof(alphabet) - 1)]
                                 : static_cast<char>(next() % 256));
    }
    // Both entry points get the same bytes, so FromSequence also sees input that does not start
    // with Esc.
    for (const DecodedKey d : {KeyDecoder::FromBytes(bytes), KeyDecoder::FromSequence(bytes)}) {
      if (d.status == DecodeStatus::kKey) {
        // A key with neither part would look the same as the empty PcKey that TakeKey returns when
        // nothing is waiting.
        EXPECT_TRUE(d.key.ch != 0 || d.key.scan != 0) << bytes;
      } else {
        EXPECT_EQ(d.key, PcKey{}) << bytes;
      }
    }
  }
}

}  // namespace
}  // namespace stockhand
