#include "typewriter/attributes.h"

#include "kit/strings.h"

namespace stockhand {
namespace {

constexpr uint8_t kLabelOffAttr = 0x0B;  // light cyan on black
constexpr uint8_t kLabelOnAttr = 0x30;   // black on cyan
constexpr int kLabelWidth = 20;
// A piece of a line goes to the printer once it is longer than this.
constexpr size_t kPieceLimit = 200;

struct AttributeRule {
  int first_slot;             // the three slots it writes
  std::array<int, 2> clears;  // flags it turns off when switched on (0: none)
  std::string_view label;
};

// Attribute n (1..10) at index n - 1. F10 writes no slots.
constexpr std::array<AttributeRule, kAttributeCount> kRules = {{
    {1, {6, 7}, "F1 -- Bold"},
    {4, {0, 0}, "F2 -- Enlarged"},
    {7, {0, 0}, "F3 -- Double strk"},
    {10, {5, 0}, "F4 -- Superscript"},
    {13, {4, 0}, "F5 -- Subscript"},
    {1, {7, 1}, "F6 -- Elite type"},
    {1, {6, 1}, "F7 -- Condensed type"},
    {11, {0, 0}, "F8 -- Underline"},
    {14, {0, 0}, "F9 -- Alternate"},
    {0, {0, 0}, "F10 -- 8 lines/inch"},
}};

// Labels stand in two columns of the panel, two to a row from row 3.
int LabelColumn(int n) {
  return n % 2 == 1 ? 2 : 25;
}
int LabelRow(int n) {
  return 3 + (n - 1) / 2;
}

}  // namespace

std::string ColumnCode::Bytes() const {
  std::string out;
  for (const CodeField& slot : slots)
    if (slot) out += static_cast<char>(*slot);
  return out;
}

void SwitchAttributeCodes(int n, int column, const TypewriterParameters& params,
                          AttributeFlags& flags, ColumnCodes& codes) {
  if (n < 1 || n > 9 || !ColumnCodes::InLine(column)) return;
  const AttributeRule& rule = kRules[n - 1];
  bool& flag = flags[n - 1];
  const ControlSequence& seq = flag ? params.Off(n) : params.On(n);
  if (!flag) {
    for (int other : rule.clears)
      if (other != 0) flags[other - 1] = false;
  }
  flag = !flag;
  ColumnCode& code = codes.At(column);
  for (int f = 0; f < 3; ++f) code.slots[rule.first_slot - 1 + f] = seq.fields[f];
  code.marker = ColumnMarker::kWaiting;
}

std::vector<int> LabelsOfAttribute(int n) {
  switch (n) {
    case 1:
    case 6:
    case 7:
      return {1, 6, 7};
    case 4:
    case 5:
      return {4, 5};
    default:
      return {n};
  }
}

void ShowAttributeLabel(Shell& shell, const TypewriterParameters& params, int n, bool on) {
  if (n < 1 || n > kAttributeCount) return;
  const uint8_t attr = on ? kLabelOnAttr : kLabelOffAttr;
  Console& c = shell.console;
  c.WriteAt(LabelRow(n), LabelColumn(n), RepeatChar(' ', kLabelWidth), attr);
  // An attribute the printer lacks (its on-sequence starts empty) keeps its key but no label.
  if (params.On(n).fields[0]) c.WriteAt(LabelRow(n), LabelColumn(n), kRules[n - 1].label, attr);
  c.SetTextAttr(kLabelOffAttr);
}

std::vector<std::string> TypeLinePieces(std::string_view line, ColumnCodes& codes) {
  std::vector<std::string> pieces;
  std::string output;
  const int length = static_cast<int>(line.size() < kLineColumns ? line.size() : kLineColumns);
  for (int i = 1; i <= length; ++i) {
    ColumnCode& code = codes.At(i);
    if (code.marker == ColumnMarker::kWaiting) {
      output += code.Bytes();
      code.marker = ColumnMarker::kSent;
    }
    output += line[i - 1];
    if (output.size() > kPieceLimit) {
      pieces.push_back(output);
      output.clear();
    }
  }
  // Attributes switched after the last character still reach the printer before the line end.
  if (ColumnCodes::InLine(length + 1)) output += codes.At(length + 1).Bytes();
  output += "\r\n";
  pieces.push_back(output);
  return pieces;
}

}  // namespace stockhand
