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
}  // namespace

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
