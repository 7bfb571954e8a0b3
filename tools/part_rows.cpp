/*
 * Turns a part record into a row of text fields and reads such a row back, with one column
 * numbering and one name table serving both directions. Import needs SetHeader first, because it
 * records where each known column sits; Number and Apply find their fields through that map. Apply
 * checks the row's width, calls Number for the key, then feeds the other fields to small parsers
 * that return an empty string or the reason for refusal.
 */
#include "part_rows.h"

#include <charconv>
#include <cstdio>

#include "kit/cp437.h"

namespace stockhand {
namespace {

// These numbers index both the name table and the export row, so a change of order here must be
// matched in ColumnNames. With 30 history slots, kFirstDay is 14, kFirstSold 44 and kColumnCount
// 74.
enum Column {
  kNumber,
  kDescription,
  kLocation,
  kQuantity,
  kReorderLevel,
  kStockAlert,
  kWholesale,
  kRetail,
  kCost,
  kDiscount,
  kOnReorderList,
  kDateFlagged,
  kFlaggedLevel,
  kHistorySlot,
  kFirstDay,
  kFirstSold = kFirstDay + kHistorySlots,
  kColumnCount = kFirstSold + kHistorySlots,
};

const std::vector<std::string>& ColumnNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {
        "PartNumber",    "Description",    "Location",     "QuantityAvailable", "ReorderQuantity",
        "StockItemFlag", "WholesalePrice", "RetailPrice",  "CostPrice",         "DiscountPercent",
        "OnReorderList", "DateFlagged",    "FlaggedLevel", "HistorySlot"};
    for (int i = 1; i <= kHistorySlots; ++i) n.push_back("Day" + std::to_string(i));
    for (int i = 1; i <= kHistorySlots; ++i) n.push_back("Sold" + std::to_string(i));
    return n;
  }();
  return names;
}

std::string TrimmedRight(const std::string& text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string DateText(DayNumber day) {
  if (day == 0) return "";
  CalendarDate d = DateFromDayNumber(day);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

// "" or why `text` is not a whole number in the range.
std::string ParseInt(const std::string& text, int lo, int hi, int& out) {
  // An empty field counts as 0 without a test against lo, so a range passed here should include 0,
  // as the ones in Apply do.
  if (text.empty()) {
    out = 0;
    return "";
  }
  const char* end = text.data() + text.size();
  // from_chars takes a minus but not a plus sign, so a leading '+' is stepped over. Demanding p ==
  // end refuses leftovers such as the ".5" in "12.5".
  auto [p, ec] = std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), end, out);
  if (ec != std::errc() || p != end || out < lo || out > hi)
    return "\"" + text + "\" is not a whole number from " + std::to_string(lo) + " to " +
           std::to_string(hi);
  return "";
}

// Dates as YYYY-MM-DD (also M/D/YYYY, as American spreadsheets rewrite them); empty is 0.
std::string ParseDate(const std::string& text, DayNumber& out) {
  out = 0;
  if (text.empty()) return "";
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The %c catches trailing text: "2024-03-05" reads three items, "2024-03-05x" four, and only
  // three will do. For "3/5/2024" the first pattern stops after one item and the second overwrites
  // m, d and y.
  bool read = std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3 ||
              std::sscanf(text.c_str(), "%2d/%2d/%4d%c", &m, &d, &y, &tail) == 3;
  std::string bad = "\"" + text + "\" is not a date from 1900-01-01 to 2079-06-06";
  if (!read || y < 1900 || y > 2079 || m < 1 || m > 12 || d < 1 || d > 31) return bad;
  DayNumber n = DayNumberFromDate(uint16_t(d), uint16_t(m), uint16_t(y));
  // A date like 30 February passes the range test above, so the day number is turned back into a
  // date and must give the same day, month and year. Until that holds, out stays 0.
  CalendarDate back = DateFromDayNumber(n);
  if (back.day != d || back.month != m || back.year != y) return bad;
  out = n;
  return "";
}

std::string ParseDecimal(const std::string& text, Decimal& out) {
  out = Decimal{};
  if (text.empty()) return "";
  uint16_t code = 0;
  DecimalParse(text, out, code);
  if (code != 0 || text.size() > 126) return "\"" + text + "\" is not a decimal number";
  return "";
}

// UTF-8 text to code page 437, at most `capacity` characters.
std::string ParseText(const std::string& text, size_t capacity, std::string& out) {
  out.clear();
  for (std::string_view rest = text; !rest.empty();) {
    char32_t u = 0;
    int used = DecodeUtf8(rest, &u);
    uint8_t code = 0;
    if (used == 0 || u == 0xFFFD || !UnicodeToCp437(u, &code))
      return "\"" + text + "\" holds a character the store cannot keep";
    out += char(code);
    rest.remove_prefix(size_t(used));
  }
  // Counted after conversion, when each character is one byte: "é" takes two bytes in UTF-8 but
  // only one of the capacity.
  if (out.size() > capacity)
    return "\"" + text + "\" is longer than " + std::to_string(capacity) + " characters";
  return "";
}

}  // namespace

std::string ExactDecimalText(const Decimal& value) {
  if (DecimalIsZero(value)) return "0";
  std::string digits;  // most significant first
  for (int position = kDecimalDigits; position >= 1; --position) {
    // Two digits share a byte, the even position in the high half: positions 2 and 1 are the high
    // and low halves of bytes[1]. The loop never reads bytes[0].
    uint8_t byte = value.bytes[(position + 1) / 2];
    int digit = position % 2 == 0 ? byte >> 4 : byte & 15;
    // A half-byte above 9 is shown as 9, so the text holds decimal digits only.
    digits += char('0' + (digit > 9 ? 9 : digit));
  }
  digits.erase(digits.find_last_not_of('0') + 1);
  // With digits "125", a point of 2 gives "12.5", 0 gives "0.125", -2 gives "0.00125" and 5 gives
  // "12500".
  int point = DecimalExponent(value) - kDecimalBias;  // digits before the decimal point
  std::string text;
  if (point <= 0) {
    text = "0." + std::string(size_t(-point), '0') + digits;
  } else if (size_t(point) >= digits.size()) {
    text = digits + std::string(size_t(point) - digits.size(), '0');
  } else {
    text = digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
  }
  return (DecimalIsNegative(value) ? "-" : "") + text;
}

std::vector<std::string> PartHeader() {
  return ColumnNames();
}

std::vector<std::string> PartRow(const PartRecord& part, const ReorderRecord* entry) {
  std::vector<std::string> row(kColumnCount);
  row[kNumber] = Cp437ToUtf8(TrimmedRight(part.PartNumber));
  row[kDescription] = Cp437ToUtf8(part.Description);
  row[kLocation] = Cp437ToUtf8(part.Location);
  row[kQuantity] = std::to_string(part.QuantityAvailable);
  row[kReorderLevel] = std::to_string(part.ReorderQuantity);
  row[kStockAlert] = std::to_string(part.StockItemFlag);
  row[kWholesale] = ExactDecimalText(part.WholesalePrice);
  row[kRetail] = ExactDecimalText(part.RetailPrice);
  row[kCost] = ExactDecimalText(part.CostPrice);
  row[kDiscount] = ExactDecimalText(part.DiscountPercent);
  row[kOnReorderList] = part.OnReorderList ? "1" : "0";
  // Without an entry both fields stay empty strings, which Apply reads back as not given rather
  // than as 0.
  if (entry) {
    row[kDateFlagged] = DateText(entry->DateFlagged);
    row[kFlaggedLevel] = std::to_string(entry->ReorderQuantity);
  }
  row[kHistorySlot] = std::to_string(part.HistorySlot);
  for (int i = 0; i < kHistorySlots; ++i) {
    row[size_t(kFirstDay + i)] = DateText(part.HistoryDay[size_t(i)]);
    row[size_t(kFirstSold + i)] = std::to_string(part.HistorySold[size_t(i)]);
  }
  return row;
}

std::string PartRowReader::SetHeader(const std::vector<std::string>& header) {
  const std::vector<std::string>& names = ColumnNames();
  // The map runs from known column to place in the row: for the header RetailPrice, PartNumber,
  // entry kRetail becomes 0 and entry kNumber 1. The rest stay -1.
  column_of_.assign(names.size(), -1);
  width_ = header.size();
  for (size_t i = 0; i < header.size(); ++i) {
    std::string name = header[i];
    while (!name.empty() && name.back() == ' ') name.pop_back();
    size_t c = 0;
    while (c < names.size() && names[c] != name) ++c;
    if (c == names.size()) return "unknown column \"" + header[i] + "\"";
    if (column_of_[c] >= 0) return "column \"" + name + "\" appears twice";
    column_of_[c] = int(i);
  }
  if (column_of_[kNumber] < 0) return "there is no PartNumber column";
  return "";
}

std::string PartRowReader::Number(const std::vector<std::string>& row, std::string& error) const {
  std::string text;
  // The wide limit leaves room for surrounding blanks; the real limit is tested after they are
  // trimmed.
  error = ParseText(row[size_t(column_of_[kNumber])], 64, text);
  if (!error.empty()) return "";
  size_t begin = text.find_first_not_of(' ');
  text = begin == std::string::npos ? "" : TrimmedRight(text.substr(begin));
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (text.size() < 2 || text[0] < '1' || text[0] > '9' || text[1] != '-') {
    error = "part number \"" + text + "\" does not start with a class prefix (1- to 8-)";
    return "";
  }
  if (text.size() > size_t(kPartNumberCapacity)) {
    error = "part number \"" + text + "\" is longer than 20 characters";
    return "";
  }
  // " 1-abc " becomes "1-ABC" padded to the key width, while a bare "3-" is returned as its two
  // characters.
  return text.size() == 2 ? text : MakeKey(text, kPartNumberKeyWidth);
}

namespace {

// The fields of one row, read column by column into their targets. A column that is not in
// the header leaves its target alone; the first problem met is kept for the caller.
class RowFields {
 public:
  RowFields(const std::vector<std::string>& row, const std::vector<int>& column_of)
      : row_(row), column_of_(column_of) {}
  const std::string& error() const { return error_; }
  // Reads the column with `parse` (returning "" or a problem); false when it is not there or
  // empty and `skip_empty`.
  template <typename Parse>
  bool Read(int column, bool skip_empty, Parse parse) {
    int at = column_of_[size_t(column)];
    // Returning before parse runs is what leaves the target untouched. With skip_empty off, an
    // empty field goes to the parser, which decides what empty means.
    if (at < 0 || (skip_empty && row_[size_t(at)].empty())) return false;
    std::string problem = parse(row_[size_t(at)]);
    if (!problem.empty() && error_.empty()) error_ = ColumnNames()[size_t(column)] + ": " + problem;
    return problem.empty();
  }
  void Text(int column, size_t capacity, std::string& out) {
    Read(column, false, [&](const std::string& t) { return ParseText(t, capacity, out); });
  }
  bool Int16(int column, bool skip_empty, int16_t& out, int lo = INT16_MIN, int hi = INT16_MAX) {
    // Parsing into an int lets "40000" be refused by the range test before the narrowing cast, and
    // out changes only on success.
    int v = 0;
    bool read =
        Read(column, skip_empty, [&](const std::string& t) { return ParseInt(t, lo, hi, v); });
    if (read) out = int16_t(v);
    return read;
  }
  void Money(int column, Decimal& out) {
    Read(column, false, [&](const std::string& t) { return ParseDecimal(t, out); });
  }
  bool Date(int column, bool skip_empty, DayNumber& out) {
    return Read(column, skip_empty, [&](const std::string& t) { return ParseDate(t, out); });
  }

 private:
  const std::vector<std::string>& row_;
  const std::vector<int>& column_of_;
  std::string error_;
};

}  // namespace

std::string PartRowReader::Apply(const std::vector<std::string>& row, PartRecord& part,
                                 ReorderWish& wish) const {
  if (row.size() != width_)
    return "it has " + std::to_string(row.size()) + " fields, the header " + std::to_string(width_);
  std::string error;
  part.PartNumber = Number(row, error);
  if (!error.empty()) return error;
  // From here a bad field does not stop the reading: later fields are still stored, and the first
  // problem is returned at the end.
  RowFields f(row, column_of_);
  f.Text(kDescription, kDescriptionCapacity, part.Description);
  f.Text(kLocation, kLocationCapacity, part.Location);
  f.Int16(kQuantity, false, part.QuantityAvailable);
  f.Int16(kReorderLevel, false, part.ReorderQuantity);
  f.Int16(kStockAlert, false, part.StockItemFlag);
  f.Money(kWholesale, part.WholesalePrice);
  f.Money(kRetail, part.RetailPrice);
  f.Money(kCost, part.CostPrice);
  f.Money(kDiscount, part.DiscountPercent);
  // A missing or empty column leaves this at 0, so wish.flag is false then, and only flag_given
  // tells that from a written 0.
  int16_t flag = 0;
  wish.flag_given = f.Int16(kOnReorderList, true, flag, 0, 1);
  wish.flag = flag == 1;
  wish.date_given = f.Date(kDateFlagged, true, wish.date);
  wish.level_given = f.Int16(kFlaggedLevel, true, wish.level);
  // Int16 writes an int16_t while HistorySlot is stored as unsigned, so a copy is parsed and put
  // back only when the column was read and lies in 0 to kHistorySlots.
  int16_t slot = int16_t(part.HistorySlot);
  if (f.Int16(kHistorySlot, false, slot, 0, kHistorySlots)) part.HistorySlot = uint16_t(slot);
  for (int i = 0; i < kHistorySlots; ++i) {
    f.Date(kFirstDay + i, false, part.HistoryDay[size_t(i)]);
    f.Int16(kFirstSold + i, false, part.HistorySold[size_t(i)]);
  }
  return f.error();
}

}  // namespace stockhand
