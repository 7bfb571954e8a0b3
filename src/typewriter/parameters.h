// The typewriter's printer codes (TYPPARMS.DAT) and the margins and tab stops kept for the run.
//
// TYPPARMS.DAT is one 138-byte record of 23 control sequences, 6 bytes each, in this order:
//
//   OFFSET  SEQUENCE                     DEFAULT BYTES
//        0  F1 Bold on / off             1B 45 00 / 1B 46 00
//       12  F2 Enlarged on / off         1B 57 01 / 1B 57 30
//       24  F3 Double strike on / off    1B 47 00 / 1B 48 00
//       36  F4 Superscript on / off      1B 53 00 / 1B 54 00
//       48  F5 Subscript on / off        1B 53 01 / 1B 54 00
//       60  F6 Elite on / off            1B 4D 00 / 1B 50 00
//       72  F7 Condensed on / off        0F 00 00 / 12 00 00
//       84  F8 Underline on / off        1B 2D 01 / 1B 2D 00
//       96  F9 Alternate on / off        1B 04 00 / 1B 04 00
//      108  F10 8 lines/inch on / off    1B 30 00 / 1B 32 00
//      120  printer reset                1B 40 00
//      126  paper-end signal on          1B 39 00
//      132  paper-end signal off         1B 38 00
//
// A sequence is three fields of two bytes: a length byte (0 or 1) and a character. A field of
// length 0 gives nothing, a field of length 1 gives its character (00h included), so a sequence
// gives 0 to 3 bytes. Bold on in the defaults is stored 01 1B 01 45 01 00. A length byte above 1
// (a damaged file) counts as 1, as every short string of the program is read.
//
// The program never writes the file; it is prepared outside it. When it is missing, cannot be
// opened, is not a plain file or is not exactly 138 bytes long, the defaults stand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "inventory/data_directory.h"
#include "shell/shell.h"

namespace stockhand {

inline constexpr int kTypewriterParametersSize = 138;
inline constexpr int kControlSequenceCount = 23;
inline constexpr int kControlSequenceSize = 6;
inline constexpr int kAttributeCount = 10;  // F1 .. F10

// One field of a sequence (and one code slot of a column): empty, or one byte.
using CodeField = std::optional<uint8_t>;

struct ControlSequence {
  std::array<CodeField, 3> fields;
  // The bytes it yields, in field order.
  std::string Bytes() const;
  friend bool operator==(const ControlSequence&, const ControlSequence&) = default;
};

// Index of a sequence in the file.
constexpr int AttributeOnSequence(int attribute) {  // attribute 1..10
  return 2 * (attribute - 1);
}
constexpr int AttributeOffSequence(int attribute) {
  return 2 * (attribute - 1) + 1;
}
inline constexpr int kPrinterResetSequence = 20;
inline constexpr int kPaperEndOnSequence = 21;
inline constexpr int kPaperEndOffSequence = 22;

struct TypewriterParameters {
  std::array<ControlSequence, kControlSequenceCount> sequences;
  const ControlSequence& On(int attribute) const {
    return sequences[AttributeOnSequence(attribute)];
  }
  const ControlSequence& Off(int attribute) const {
    return sequences[AttributeOffSequence(attribute)];
  }
  friend bool operator==(const TypewriterParameters&, const TypewriterParameters&) = default;
};

// Every field of length 1 with the bytes of the table above.
TypewriterParameters DefaultTypewriterParameters();
// The 138 bytes of the file, field by field.
TypewriterParameters DecodeTypewriterParameters(const uint8_t (&bytes)[kTypewriterParametersSize]);

// What the typewriter keeps for the whole run: the codes, the margins and the tab stops.
inline constexpr int kTabStopCount = 81;  // offsets 0..80
inline constexpr int kDefaultTabStop = 78;
struct TypewriterSetup {
  TypewriterParameters params = DefaultTypewriterParameters();
  int left_margin = 1;   // screen column of the line's first character
  int line_length = 79;  // the most characters a line holds: right margin minus left margin
  // A set flag at offset k stops Tab with the cursor after k characters.
  std::array<bool, kTabStopCount> tab_stops{};
  TypewriterSetup() { tab_stops[kDefaultTabStop] = true; }
};

enum class ParametersSource : uint8_t {
  kFile,       // read from the file
  kDefaults,   // missing, not openable, not a plain file, or not 138 bytes: the defaults
  kReadFailed  // the file opened but could not be read: the program was stopped
};

// Start-up: the codes from `path` (or the defaults), margins 1 and 79, the one tab stop at
// offset 78. A file that opens but cannot be read is a run-time I/O error: the program ends
// through shell.stop with the system's error number and "Runtime error <n>: ..."; the defaults
// then stand for a test whose stop returns.
ParametersSource LoadTypewriterParameters(Shell& shell, TypewriterSetup& setup,
                                          const std::string& path);

}  // namespace stockhand
