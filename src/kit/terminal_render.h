// How one cell looks on a terminal: the pure half of the terminal backend.
//
// PC colours are numbered 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light
// grey (+8 for the bright ones); curses numbers them 0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white (+8 bright on a 16-colour terminal). A terminal with 16 colours
// and at least 129 pairs gets one pair per foreground x background (pair 1 + bg * 16 + fg); one
// with 8 colours gets the 64 dark combinations (pair 0 is white on black, as curses fixes it)
// and bright foregrounds as bold. Blink is the blink attribute. Without colours (or pairs) the
// look is monochrome: a non-black background is reverse video, a bright foreground bold, and a
// foreground equal to its background hides the character.
#pragma once

#include <vector>

#include "kit/screen.h"

namespace stockhand {

struct ColourPalette {
  bool sixteen = false;  // 16 colours x 8 backgrounds in their own pairs
  bool usable = false;   // false: render monochrome
};

// The palette for a terminal of `colours` colours and `pairs` colour pairs.
ColourPalette MakePalette(int colours, int pairs);

struct PairSpec {
  int pair;
  int fg;  // curses colour numbers
  int bg;
};
// The pairs to initialise for `palette` (empty when it is not usable).
std::vector<PairSpec> PairTable(const ColourPalette& palette);

struct CellLook {
  char32_t glyph = U' ';
  int pair = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// The look of `cell`; `colour` false (or an unusable palette) gives the monochrome look.
CellLook LookOf(Cell cell, const ColourPalette& palette, bool colour);

// The curses colour number of PC colour 0..7.
int CursesColour(int pc_colour);

// How a CP437 character is shown where the locale cannot show its Unicode character (a
// terminal that is not UTF-8): `acs` is the VT100 line-drawing letter for the terminal's
// alternate character set (ncurses' acs_map; "l" for both corners of a single and a double
// frame, "q" for their lines, "a" for the shades), or 0 when the set has nothing like it;
// `ascii` is the plain character used otherwise ("+" for corners, "-" and "=" for lines, the
// letter without its accent), always printable ASCII. ASCII characters are themselves.
struct NarrowGlyph {
  char acs = 0;
  char ascii = '?';
  friend bool operator==(const NarrowGlyph&, const NarrowGlyph&) = default;
};
NarrowGlyph NarrowGlyphOf(uint8_t code);

}  // namespace stockhand
