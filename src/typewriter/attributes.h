// The ten print attributes of the typewriter: their flags, the code slots of each screen column,
// the labels of the attribute panel, and the bytes a finished line sends.
//
// Each screen column 1..80 of the line has a marker and sixteen code slots. Switching an
// attribute at a column stores its on or off sequence in three of that column's slots, field by
// field (empty fields too), and marks the column as waiting. A slot written later replaces what
// an earlier key stored there. The attributes share slots:
//
//   F1 Bold, F6 Elite, F7 Condensed   slots 1-3 (one pitch at a time)
//   F2 Enlarged                       slots 4-6
//   F3 Double strike                  slots 7-9
//   F4 Superscript                    slots 10-12
//   F5 Subscript                      slots 13-15
//   F8 Underline                      slots 11-13
//   F9 Alternate                      slots 14-16
//
// F10 (8 lines/inch) uses no slot: its sequence goes to the printer at once (typewriter.h).
// Switching Bold, Elite or Condensed on turns the other two flags off, and Superscript and
// Subscript turn each other off; such a flag turned off sends nothing by itself.
//
// When the line is printed, a waiting column's slots go out in slot order just before its
// character and the column is marked sent; the slots of the column after the last character go
// out before the line end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"
#include "typewriter/parameters.h"

namespace stockhand {

inline constexpr int kCodeSlots = 16;
inline constexpr int kLineColumns = 80;

enum class ColumnMarker : uint8_t {
  kNone,     // no codes
  kWaiting,  // codes waiting to be sent ("1")
  kSent,     // codes already sent ("0")
};

struct ColumnCode {
  ColumnMarker marker = ColumnMarker::kNone;
  std::array<CodeField, kCodeSlots> slots{};  // slot n (1..16) at index n - 1
  // The bytes of the sixteen slots in slot order.
  std::string Bytes() const;
};

// The codes of screen columns 1..80 of one line.
class ColumnCodes {
 public:
  // Column 1..80; REQUIRES it in range.
  ColumnCode& At(int column) { return columns_[column - 1]; }
  const ColumnCode& At(int column) const { return columns_[column - 1]; }
  static bool InLine(int column) { return column >= 1 && column <= kLineColumns; }
  void Clear() { columns_ = {}; }

 private:
  std::array<ColumnCode, kLineColumns> columns_{};
};

// The ten flags, attribute n (1..10) at index n - 1.
using AttributeFlags = std::array<bool, kAttributeCount>;

// Switches attribute `n` (1..9) at `column` (1..80): the slots and the flags as above.
void SwitchAttributeCodes(int n, int column, const TypewriterParameters& params,
                          AttributeFlags& flags, ColumnCodes& codes);

// The labels whose look may change when attribute `n` (1..10) is switched: Bold, Elite and
// Condensed together, Superscript and Subscript together, each other one alone.
std::vector<int> LabelsOfAttribute(int n);

// Draws the label of attribute `n` (1..10) on the attribute panel: 20 blanks at its place, then
// the label unless the first field of its on-sequence is empty; reversed (black on cyan) when
// `on`, light cyan on black when off.
void ShowAttributeLabel(Shell& shell, const TypewriterParameters& params, int n, bool on);

// The line's bytes as the pieces handed to the printer, one by one: a piece is sent as soon as it
// grows beyond 200 bytes; the last piece carries the codes of the column after the line and the
// CR LF. Waiting columns are marked sent as their codes are taken. `line` holds the margin blanks
// and the text (at most 80 characters).
std::vector<std::string> TypeLinePieces(std::string_view line, ColumnCodes& codes);

}  // namespace stockhand
