// Field pictures: which character each position of an entry field takes.
//
// A picture is a mask, one character per position of the field:
//   !  any character, turned to upper case (CP437 rule, strings.h)
//   X  any character
//   #  a character of a number: a digit, "-", "+", "." or a blank
// Any other mask character is a literal: it is shown at its place and the cursor skips it.
// A picture made with AnyChars(n) is n positions of "X" (the empty picture of a field of width n).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stockhand {

class Picture {
 public:
  explicit Picture(std::string_view mask) : mask_(mask) {}
  static Picture AnyChars(int width);

  int width() const { return static_cast<int>(mask_.size()); }
  const std::string& mask() const { return mask_; }
  // True when the 0-based position takes typed characters (not a literal).
  bool IsEditable(int pos) const;
  bool HasEditable() const;
  // The character stored at 0-based `pos` when `ch` is typed there, or nullopt when the position
  // refuses it (a literal position refuses everything).
  std::optional<uint8_t> Accept(int pos, uint8_t ch) const;
  // The first editable position at or after / at or before `pos`, or -1.
  int NextEditable(int pos) const;
  int PrevEditable(int pos) const;
  // `text` fitted to the picture: cut or padded with blanks to the width, literals at their
  // places.
  std::string Fit(std::string_view text) const;
  // True when every editable character of `text` is one its position accepts unchanged.
  bool Matches(std::string_view text) const;

 private:
  std::string mask_;
};

}  // namespace stockhand
