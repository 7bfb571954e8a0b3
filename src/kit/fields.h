// The kit's own field kinds: text, 16-bit integer and byte.
//
// Each binds a FieldKind (field.h) to a variable the caller owns and keeps alive while the entry
// screen lives.
//   - Text: the picture's width is the field's width (an empty picture means `width` positions of
//     "X"). Format shows the variable cut or blank-padded to the width; Store writes the text with
//     its trailing blanks removed.
//   - Integer (int16_t) and byte (uint8_t): shown right-aligned in the width (an empty picture
//     means 6 positions of "#" for an integer, 3 for a byte). Store reads the text without its
//     leading and trailing blanks: an optional "-" or "+" and at least one digit, nothing else,
//     else code 4 "Invalid number format."; a value below min or above max (or outside the
//     variable's type) gives code 5 "Number is out of range.". Equal bounds mean the whole range
//     of the type (-32768..32767, 0..255). A range with min > max, or byte bounds outside 0..255,
//     fails CheckSetUp with code 2 "Number is out of range.". A typed first character replaces
//     the whole number. Left unchanged, a number is kept as it is, but refused with code 5 while
//     it lies outside the range.
//   Every kind keeps its variable untouched when the operator leaves the field without changing
//   its text (field.h, Keep): a text keeps its trailing blanks and anything beyond the width.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kit/field.h"

namespace stockhand {

std::unique_ptr<FieldKind> MakeTextField(std::string* variable, std::string_view picture,
                                         int width);
std::unique_ptr<FieldKind> MakeIntegerField(int16_t* variable, std::string_view picture, int min,
                                            int max);
std::unique_ptr<FieldKind> MakeByteField(uint8_t* variable, std::string_view picture, int min,
                                         int max);

}  // namespace stockhand
