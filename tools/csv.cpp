/*
 * Next takes one byte at a time from the stream and builds one record in `fields`, while CsvRecord
 * turns a list of fields back into text. Between calls the reader keeps the line count and whether
 * the start was examined, so successive calls carry on where the last one stopped.
 */
#include "csv.h"

namespace stockhand {

bool CsvReader::Next(std::vector<std::string>& fields, int& line, std::string& error) {
  fields.clear();
  error.clear();
  if (!started_) {
    started_ = true;
    if (in_.peek() == 0xEF) {
      char bom[3];
      in_.read(bom, 3);
      if (std::string(bom, 3) != "\xEF\xBB\xBF") {
        // A stream that begins with 0xEF but not with the whole mark is rewound, so those bytes
        // count as data. clear comes first because reading fewer than three bytes sets the fail
        // state, and seekg would then do nothing.
        in_.clear();
        in_.seekg(0);
      }
    }
  }
  if (in_.peek() == std::char_traits<char>::eof()) return false;
  line = line_;
  std::string field;
  bool quoted = false, after_quote = false;
  for (;;) {
    int c = in_.get();
    if (c == std::char_traits<char>::eof()) {
      if (quoted) {
        error = "a quoted field is not closed";
        return true;
      }
      fields.push_back(field);
      return true;
    }
    if (quoted) {
      if (c == '"') {
        // Inside quotes, `"5"" PIPE"` reads as `5" PIPE`; a quote without a second one closes the
        // quoted part.
        if (in_.peek() == '"') {
          in_.get();
          field += '"';
        } else {
          quoted = false;
          after_quote = true;
        }
      } else {
        if (c == '\n') ++line_;
        field += char(c);
      }
      continue;
    }
    if (c == ',') {
      fields.push_back(field);
      field.clear();
      after_quote = false;
    } else if (c == '\r' && in_.peek() == '\n') {
      continue;
    } else if (c == '\n') {
      ++line_;
      fields.push_back(field);
      return true;
    } else if (c == '"' && field.empty() && !after_quote) {
      quoted = true;
    } else {
      field += char(c);
    }
  }
}

std::string CsvRecord(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& f = fields[i];
    if (i) out += ',';
    bool quote = f.find_first_of(",\"\r\n") != std::string::npos ||
                 (!f.empty() && (f.front() == ' ' || f.back() == ' '));
    if (!quote) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out + "\r\n";
}

}  // namespace stockhand
