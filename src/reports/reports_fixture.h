// A counter for the list tests: the files and headless screen of CounterFixture, a fake printer
// behind the printer stream, named classes, and the report context over all of it.
#pragma once

#include <string>
#include <vector>

#include "kit/fake_printer.h"
#include "reports/report_context.h"
#include "sales/counter_fixture.h"

namespace stockhand::testing {

class ReportsFixture : public ::testing::Test, public CounterFixture {
 protected:
  ReportsFixture() : data_(dir_.path()), report_{shell_, stream_, misc_, files_, data_, today_} {
    misc_.ClassName[0] = "BRAKES";
    misc_.ClassName[1] = "FILTERS";
    misc_.ClassName[2] = "LAMPS";
    report_.today = today_;
  }

  // The printed lines, split at CR LF (a last line without its end is kept as it is).
  std::vector<std::string> PrintedLines() const {
    std::vector<std::string> lines;
    const std::string& b = printer_.bytes();
    size_t at = 0;
    while (at < b.size()) {
      size_t end = b.find("\r\n", at);
      if (end == std::string::npos) {
        lines.push_back(b.substr(at));
        break;
      }
      lines.push_back(b.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }

  FakePrinter printer_;
  PrinterStream stream_{&printer_};
  DataDirectory data_;
  ReportContext report_;
};

}  // namespace stockhand::testing
