// Code page 437, the PC's character set, and its link to Unicode.
//
// The screen buffer holds CP437 bytes; the terminal shows Unicode. Every one of the 256 codes has
// its own Unicode character (0x00 is U+0000, shown as a blank; 0x01..0x1F are the PC's glyphs
// such as U+263A; 0x7F is U+2302; 0xFF is U+00A0), so the mapping is one-to-one and a round trip
// gives back the byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stockhand {

// The Unicode character the PC shows for `code`.
char32_t Cp437ToUnicode(uint8_t code);

// The CP437 code of `u`, or false when CP437 has no such character.
bool UnicodeToCp437(char32_t u, uint8_t* code);

// Appends `u` to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t u);

// The whole CP437 text as UTF-8 (for messages on a restored terminal and for tests).
std::string Cp437ToUtf8(std::string_view cp437);

// Decodes one UTF-8 character from the front of `bytes`. Returns the number of bytes used
// (1..4), or 0 when `bytes` holds only the start of a character (more bytes are needed). A
// malformed sequence uses 1 byte and gives U+FFFD.
int DecodeUtf8(std::string_view bytes, char32_t* u);

}  // namespace stockhand
