// String utilities of the kit: CP437 upper-casing, numbers to text, padding and centring.
//
// Texts are CP437 byte strings held in std::string. Nothing here allocates more than its result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stockhand {

// Upper case of one CP437 character: a..z, and the accented small letters of the code page.
// Letters with a capital in CP437 take it (0x81 u-umlaut -> 0x9A, 0x82 e-acute -> 0x90,
// 0x84 -> 0x8E, 0x86 -> 0x8F, 0x87 -> 0x80, 0x91 -> 0x92, 0x94 -> 0x99, 0xA4 -> 0xA5); the others
// (a-circumflex, e-grave, i-acute, y-diaeresis ...) take their plain capital letter, as DOS
// upper-cases them. Every other character is returned unchanged.
uint8_t UpCaseCp437(uint8_t c);

// The whole text upper-cased with UpCaseCp437.
std::string UpperCaseCp437(std::string_view text);
// In place.
void UpperCaseInPlace(std::string& text);

// The decimal digits of `value` ("-" in front when negative), right-aligned in `width` blanks
// when the number is shorter; a number longer than `width` is never cut.
std::string IntToText(int64_t value, int width = 0);

// `text` followed by `fill` up to `width` characters; a longer text is returned unchanged.
std::string PadRight(std::string_view text, int width, char fill = ' ');
// `fill` in front of `text` up to `width` characters; a longer text is returned unchanged.
std::string PadLeft(std::string_view text, int width, char fill = ' ');
// `text` centred in `width` characters: (width - length) / 2 fill characters in front, the rest
// behind. A text longer than `width` is returned unchanged.
std::string Centre(std::string_view text, int width, char fill = ' ');
// `n` copies of `c` (empty for n <= 0).
std::string RepeatChar(char c, int n);

// `text` without its trailing / leading blanks.
std::string_view TrimRight(std::string_view text);
std::string_view TrimLeft(std::string_view text);

}  // namespace stockhand
