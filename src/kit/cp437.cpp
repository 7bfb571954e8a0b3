/*
 * Translates between the PC's byte codes, Unicode and UTF-8. Codes become characters through two
 * tables placed around plain ASCII, and the reverse search calls that same function, so the two
 * directions stay in step. Text passes from Cp437ToUnicode to AppendUtf8, while DecodeUtf8 takes
 * input that may arrive in pieces. No state is kept between calls.
 */
#include "kit/cp437.h"

namespace stockhand {

namespace {

// The character the PC shows for each code (0x20..0x7E are ASCII and not listed).
constexpr char16_t kLow[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};

// Indexed by code - 0x80: code 0xC9 is entry 73, U+2554, the double top-left corner.
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Characters typed that look like a CP437 glyph under another code point.
struct Alias {
  char32_t u;
  uint8_t code;
};
// Searched only after the whole page has failed to match, so an alias cannot disturb the round
// trip of a page character. Going back gives the page's own character: U+2126 becomes 0xEA, which
// shows as U+03A9.
constexpr Alias kAliases[] = {
    {0x03B2, 0xE1},  // Greek beta for the sharp s / beta glyph
    {0x2126, 0xEA},  // ohm sign for Omega
    {0x00B5, 0xE6},  // micro sign (also the table's own)
    {0x2211, 0xE4},  // n-ary summation for Sigma
    {0x2205, 0xED},  // empty set for phi
};

}  // namespace

char32_t Cp437ToUnicode(uint8_t code) {
  if (code < 0x20) return kLow[code];
  if (code < 0x7F) return code;
  if (code == 0x7F) return 0x2302;
  return kHigh[code - 0x80];
}

bool UnicodeToCp437(char32_t u, uint8_t* code) {
  // Stops before 0x7F because that code shows U+2302; the control character U+007F has no code and
  // ends in false.
  if (u >= 0x20 && u < 0x7F) {
    *code = static_cast<uint8_t>(u);
    return true;
  }
  for (int c = 0; c < 256; ++c) {
    if (Cp437ToUnicode(static_cast<uint8_t>(c)) == u) {
      *code = static_cast<uint8_t>(c);
      return true;
    }
  }
  for (const Alias& a : kAliases) {
    if (a.u == u) {
      *code = a.code;
      return true;
    }
  }
  // `*code` is left as it was.
  return false;
}

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    // U+2550 gives 0xE2 0x95 0x90: the top 4 bits go into the lead, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (u >> 18)));
    out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  for (char ch : cp437) {
    const uint8_t code = static_cast<uint8_t>(ch);
    AppendUtf8(out, code == 0 ? U' ' : Cp437ToUnicode(code));
  }
  return out;
}

int DecodeUtf8(std::string_view bytes, char32_t* u) {
  if (bytes.empty()) return 0;
  const uint8_t lead = static_cast<uint8_t>(bytes[0]);
  int length;
  char32_t value;
  // Smallest value that needs this length: 0xC0 0x80 decodes to 0, below 0x80, and so is overlong.
  char32_t least;
  if (lead < 0x80) {
    *u = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    *u = 0xFFFD;
    return 1;
  }
  for (int i = 1; i < length; ++i) {
    // The bytes so far fit, so more input may complete the character; `*u` is not written. A wrong
    // byte before the cut counts first: 0xE2 0x41 returns 1, not 0.
    if (i >= static_cast<int>(bytes.size())) return 0;
    const uint8_t next = static_cast<uint8_t>(bytes[i]);
    if ((next & 0xC0) != 0x80) {
      *u = 0xFFFD;
      // Only the lead is used up, so the byte that broke the sequence is read afresh: after 0xC3
      // 0x41 the next call gives 'A'.
      return 1;
    }
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are malformed.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    *u = 0xFFFD;
    return 1;
  }
  *u = value;
  return length;
}

}  // namespace stockhand
