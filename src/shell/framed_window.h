// Framed windows: a window with a frame and a title, drawn over the screen and taken away again.
//
// OpenFramedWindow pushes a copy of the whole screen (cells, text attribute, window, cursor)
// onto the Shell's stack, clears the rectangle in the given colours, draws the frame around its
// edge and the title on its top row, and leaves the window set to the inside of the frame.
// CloseFramedWindow pops the most recent copy and puts back exactly what was there: the cells,
// the text attribute, the window and the cursor. Windows nest; closing with an empty stack does
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "shell/shell.h"

namespace stockhand {

// 1 single line, 2 double line, 3 light shade, 4 medium shade, 5 dark shade; any other value
// draws the frame in blanks, and 0 or less also leaves the window the whole rectangle.
using FrameStyle = int;

// The frame characters of a style: top-left, top-right, bottom-left, bottom-right, horizontal,
// vertical.
std::array<uint8_t, 6> FrameStyleChars(FrameStyle style);

void OpenFramedWindow(Shell& shell, int left, int top, int right, int bottom, int foreground,
                      int background, FrameStyle style, std::string_view title);

void CloseFramedWindow(Shell& shell);

}  // namespace stockhand
