// Terminal input to PC keys: the one place where keys are translated.
//
// The terminal backend gets three kinds of input from ncurses and hands each here:
//  - a key ncurses decoded itself, given by its key name as ncurses' keyname() spells it
//    ("KEY_F(1)", "KEY_HOME", "KEY_NPAGE", "KEY_BTAB", or an extended name such as "kHOM5" for
//    Ctrl+Home);
//  - a character (ncurses has already joined UTF-8 bytes into one code point);
//  - an escape sequence ncurses did not know, whole, starting with ESC (CSI and SS3 sequences
//    with xterm modifiers, ESC + character for Alt+character, Ctrl+Enter as sent with
//    modifyOtherKeys or the CSI-u protocol).
// The numeric keypad types its digits and signs: the backend keeps the terminal's keypad in
// numeric mode, where they arrive as characters; a terminal that still sends the application
// keypad's SS3 sequences ("\EOp" .. "\EOy" for 0 .. 9, "\EOk" +, "\EOm" -, "\EOj" *,
// "\EOo" /, "\EOn" ., "\EOl" ",", "\EOX" =, "\EOM" Enter) gets the same characters.
// The result is a PC key (keys.h), or kRefused for a character CP437 lacks (the backend beeps),
// or kIgnored for input with no PC meaning (mouse, an unknown sequence).
//
// Character rules: 0x00..0x7E are themselves (Enter arrives as 13, Ctrl+J as 10 = Ctrl+Enter);
// DEL (0x7F) is Backspace (8); code points from U+0080 map through CP437 to codes 0x80..0xFF.
#pragma once

#include <string_view>

#include "kit/keys.h"

namespace stockhand {

enum class DecodeStatus : uint8_t { kKey, kRefused, kIgnored };

struct DecodedKey {
  DecodeStatus status = DecodeStatus::kIgnored;
  PcKey key;
  friend constexpr bool operator==(const DecodedKey&, const DecodedKey&) = default;
};

class KeyDecoder {
 public:
  static DecodedKey FromKeyName(std::string_view name);
  // A key ncurses decoded from the terminal description: its key name and the sequence the
  // description gives it. The sequence decides wherever it has a meaning of its own, because the
  // same name stands for different keys on different terminals (KEY_B2 is keypad 5 as xterm
  // sends it in application mode, "\EOu", but the Linux console's keypad centre with NumLock
  // off, "\E[G"); otherwise the name does.
  static DecodedKey FromTerminfoKey(std::string_view name, std::string_view sequence);
  static DecodedKey FromChar(char32_t c);
  static DecodedKey FromSequence(std::string_view bytes);
  // True when `next`, arriving at once after an Esc that the terminal library did not join into
  // a key, belongs to that Esc: "[" or "O" opening a sequence, or an ASCII letter or digit
  // (Alt+key). Anything else (another Esc, Enter, a blank, an accented letter) is a key of its
  // own that was typed after the Esc, so the Esc is a key too.
  static bool JoinsEscape(char32_t next);
  // Convenience for raw byte input: a single character's UTF-8 bytes or an escape sequence.
  // A lone ESC is the Esc key.
  static DecodedKey FromBytes(std::string_view bytes);
};

}  // namespace stockhand
