// Comma-separated values as RFC 4180 writes them, and as spreadsheets write them too.
//
// Reading: fields are separated by commas and records by CR LF or a lone LF; a field in double
// quotes may hold commas, quotes (doubled) and line ends; a UTF-8 byte-order mark before the first
// record is skipped; a last record without a line end counts. Writing: CR LF after every record;
// a field is quoted when it holds a comma, a quote, a CR or LF, or starts or ends with a blank
// (so that no spreadsheet trims it).
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace stockhand {

class CsvReader {
 public:
  explicit CsvReader(std::istream& in) : in_(in) {}
  // The next record; false at the end of the input. `line` receives the line number (from 1)
  // on which the record starts. A quote left open at the end is an error (`error` is set).
  bool Next(std::vector<std::string>& fields, int& line, std::string& error);

 private:
  std::istream& in_;
  int line_ = 1;
  bool started_ = false;
};

// One record: the fields, quoted where needed, and CR LF.
std::string CsvRecord(const std::vector<std::string>& fields);

}  // namespace stockhand
