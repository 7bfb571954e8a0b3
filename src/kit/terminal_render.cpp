#include "kit/terminal_render.h"

#include "kit/cp437.h"

namespace stockhand {

namespace {
constexpr int kPcToCurses[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// 8-colour pair of a dark foreground on a background; pair 0 is fixed as white on black.
int EightColourPair(int fg, int bg) {
  const int index = bg * 8 + fg;
  if (index == 7) return 0;
  return index < 7 ? index + 1 : index;
}

// Plain characters for codes 0x80..0xFF, eight to a row.
constexpr char kAsciiHigh[] =
    "Cueaaaac"   // 80
    "eeeiiiAA"   // 88
    "EaAooouu"   // 90
    "yOUcLYPf"   // 98
    "aiounNao"   // A0
    "?--?\?!<>"  // A8 (no trigraph)
    "###|++++"   // B0
    "++|+++++"   // B8
    "++++-+++"   // C0
    "+++++=++"   // C8
    "++++++++"   // D0
    "+++#####"   // D8
    "aBGpSsut"   // E0
    "FOOd8fen"   // E8
    "=+><()/~"   // F0
    "o..vn2# ";  // F8
static_assert(sizeof kAsciiHigh == 129);

// The codes drawn with each letter of the alternate character set.
struct AcsGroup {
  char acs;
  const char* codes;
};
constexpr AcsGroup kAcsGroups[] = {
    {'l', "\xDA\xC9\xD5\xD6"},
    {'k', "\xBF\xBB\xB8\xB7"},
    {'m', "\xC0\xC8\xD4\xD3"},
    {'j', "\xD9\xBC\xBE\xBD"},
    {'q', "\xC4\xCD"},
    {'x', "\xB3\xBA"},
    {'t', "\xC3\xCC\xC6\xC7"},
    {'u', "\xB4\xB9\xB5\xB6"},
    {'w', "\xC2\xCB\xD1\xD2"},
    {'v', "\xC1\xCA\xCF\xD0"},
    {'n', "\xC5\xCE\xD8\xD7"},
    {'a', "\xB0\xB1\xB2"},
    {'0', "\xDB\xDC\xDD\xDE\xDF\xFE"},
    {'f', "\xF8"},
    {'g', "\xF1"},
    {'~', "\x07\xF9\xFA"},
    {',', "\x1B"},
    {'+', "\x1A"},
    {'-', "\x18"},
    {'.', "\x19"},
    {'y', "\xF3"},
    {'z', "\xF2"},
    {'{', "\xE3"},
    {'}', "\x9C"},
    {'`', "\x04"},
};

// Plain characters for the few PC glyphs below 0x20 that have a likeness in ASCII.
char AsciiLow(uint8_t code) {
  switch (code) {
    case 0x00:
      return ' ';
    case 0x04:
      return '*';
    case 0x07:
      return 'o';
    case 0x18:
      return '^';
    case 0x19:
      return 'v';
    case 0x1A:
      return '>';
    case 0x1B:
      return '<';
    default:
      return '?';
  }
}

}  // namespace

NarrowGlyph NarrowGlyphOf(uint8_t code) {
  NarrowGlyph g;
  if (code >= 0x20 && code < 0x7F) {
    g.ascii = static_cast<char>(code);
    return g;
  }
  g.ascii = code >= 0x80 ? kAsciiHigh[code - 0x80] : AsciiLow(code);
  for (const AcsGroup& group : kAcsGroups) {
    for (const char* c = group.codes; *c != 0; ++c) {
      if (static_cast<uint8_t>(*c) == code) g.acs = group.acs;
    }
  }
  return g;
}

int CursesColour(int pc_colour) {
  return kPcToCurses[pc_colour & 7];
}

ColourPalette MakePalette(int colours, int pairs) {
  ColourPalette p;
  if (colours >= 16 && pairs >= 129) {
    p.sixteen = true;
    p.usable = true;
  } else if (colours >= 8 && pairs >= 64) {
    p.usable = true;
  }
  return p;
}

std::vector<PairSpec> PairTable(const ColourPalette& palette) {
  std::vector<PairSpec> out;
  if (!palette.usable) return out;
  for (int bg = 0; bg < 8; ++bg) {
    if (palette.sixteen) {
      for (int fg = 0; fg < 16; ++fg) {
        out.push_back(PairSpec{1 + bg * 16 + fg, CursesColour(fg) + (fg & 8), CursesColour(bg)});
      }
    } else {
      for (int fg = 0; fg < 8; ++fg) {
        const int pair = EightColourPair(fg, bg);
        if (pair != 0) out.push_back(PairSpec{pair, CursesColour(fg), CursesColour(bg)});
      }
    }
  }
  return out;
}

CellLook LookOf(Cell cell, const ColourPalette& palette, bool colour) {
  CellLook look;
  look.glyph = cell.ch == 0 ? U' ' : Cp437ToUnicode(cell.ch);
  const int fg = AttrForeground(cell.attr), bg = AttrBackground(cell.attr);
  look.blink = AttrBlink(cell.attr);
  if (colour && palette.usable) {
    if (palette.sixteen) {
      look.pair = 1 + bg * 16 + fg;
    } else {
      look.pair = EightColourPair(fg & 7, bg);
      look.bold = (fg & 8) != 0;
    }
    return look;
  }
  look.bold = (fg & 8) != 0;
  look.reverse = bg != 0;
  if ((fg & 7) == bg) look.glyph = U' ';
  return look;
}

}  // namespace stockhand
