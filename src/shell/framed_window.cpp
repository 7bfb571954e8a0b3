/*
 * Draws windows over the console and takes them away through a stack of screen copies kept in the
 * Shell. Opening saves the screen before changing anything, clears the rectangle, draws frame and
 * title on top, and only then narrows the window to the inside. Closing undoes the newest opening,
 * so windows must be closed in the reverse of the order they were opened.
 */
#include "shell/framed_window.h"

#include <string>

#include "kit/strings.h"

namespace stockhand {
namespace {

// These values index the array from FrameStyleChars, so the two orders must change together.
enum FramePart { kTopLeft, kTopRight, kBottomLeft, kBottomRight, kHorizontal, kVertical };

void DrawFrame(Console& c, int left, int top, int right, int bottom, FrameStyle style,
               uint8_t attr) {
  std::array<uint8_t, 6> ch = FrameStyleChars(style);
  auto put = [&](int row, int col, uint8_t glyph) { c.buffer().Set(row, col, Cell{glyph, attr}); };
  // The corners are left out: columns 10 to 50 need 39 characters, written from column 11.
  std::string line = RepeatChar(static_cast<char>(ch[kHorizontal]), right - left - 1);
  put(top, left, ch[kTopLeft]);
  put(top, right, ch[kTopRight]);
  c.WriteAt(top, left + 1, line, attr);
  put(bottom, right, ch[kBottomRight]);
  put(bottom, left, ch[kBottomLeft]);
  c.WriteAt(bottom, left + 1, line, attr);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    put(row, left, ch[kVertical]);
    put(row, right, ch[kVertical]);
  }
}

}  // namespace

std::array<uint8_t, 6> FrameStyleChars(FrameStyle style) {
  switch (style) {
    case 1:
      return {218, 191, 192, 217, 196, 179};
    case 2:
      return {201, 187, 200, 188, 205, 186};
    case 3:
      return {176, 176, 176, 176, 176, 176};
    case 4:
      return {177, 177, 177, 177, 177, 177};
    case 5:
      return {178, 178, 178, 178, 178, 178};
    default:
      return {' ', ' ', ' ', ' ', ' ', ' '};
  }
}

void OpenFramedWindow(Shell& shell, int left, int top, int right, int bottom, int foreground,
                      int background, FrameStyle style, std::string_view title) {
  Console& c = shell.console;
  ScreenSave save;
  save.cells = c.SaveScreen();
  save.text_mode = c.TextMode();
  save.text_attr = c.text_attr();
  save.window = c.window();
  save.cursor_x = c.WhereX();
  save.cursor_y = c.WhereY();
  shell.screen_saves.push_back(save);

  // Window and colours are set before the clear, which then blanks just the rectangle, in the new
  // colours.
  c.SetWindow(left, top, right, bottom);
  c.TextColor(foreground);
  c.TextBackground(background);
  c.ClearScreen();
  DrawFrame(c, left, top, right, bottom, style, c.text_attr());
  if (!title.empty()) {
    // A title too long for the rectangle would start left of the screen, so the column stops at 1.
    int col = (left + right - static_cast<int>(title.size())) / 2;
    c.WriteAt(top, col < 1 ? 1 : col, title, c.text_attr());
  }
  if (style > 0) c.SetWindow(left + 1, top + 1, right - 1, bottom - 1);
}

void CloseFramedWindow(Shell& shell) {
  if (shell.screen_saves.empty()) return;
  Console& c = shell.console;
  ScreenSave save = shell.screen_saves.back();
  shell.screen_saves.pop_back();
  c.SetWindow(1, 1, kScreenCols, c.ScreenRows());
  // The text mode cannot change under this program's console, so there is none to switch back.
  c.SetTextAttr(save.text_attr);
  c.RestoreScreen(save.cells);
  c.SetWindow(save.window.left, save.window.top, save.window.right, save.window.bottom);
  // The saved position is relative to the saved window, so the window has to be back first.
  c.GotoXY(save.cursor_x, save.cursor_y);
}

}  // namespace stockhand
