// The Decimal field kind of the entry screens (on the field interface of field.h).
//
// A Decimal field shows its variable with DecimalFormat, right-aligned in the picture's width,
// with as many decimals as the picture has "#" after its ".", or `places` when the picture has
// no "." (an empty picture means 9 positions). Every position takes the characters of a number
// (digits, "-", "+", "." and blanks; the picture's "." is one of them). When the field is left
// the text, without its trailing blanks, is read with DecimalParse: a non-zero code is refused
// with code 4 "Invalid number format."; a value below `min` (DecimalLess) or above `max`
// (DecimalGreater) with code 5 "Number is out of range."; in both cases the operator stays in
// the field and the variable keeps its value. Equal min and max mean no range. A typed first
// character replaces the whole number. A field left with its text unchanged keeps the
// variable's bytes (a value with more places than shown is not rounded to the shown text); a
// held value outside the range is still refused with code 5.
#pragma once

#include <memory>
#include <string_view>

#include "decimal/decimal.h"
#include "kit/entry_screen.h"
#include "kit/field.h"

namespace stockhand {

std::unique_ptr<FieldKind> MakeDecimalField(Decimal* variable, std::string_view picture,
                                            const Decimal& min, const Decimal& max, int places);

// Adds a Decimal field to `screen` (see EntryScreen::AddField for the result).
int AddDecimalField(EntryScreen& screen, std::string_view prompt, int prompt_row, int prompt_col,
                    std::string_view picture, int field_row, int field_col, Decimal* variable,
                    const Decimal& min, const Decimal& max, int places);

}  // namespace stockhand
