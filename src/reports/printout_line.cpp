/*
 * Builds the text of a paged parts listing and sends it to the printer one part per call. The
 * caller's ListingPage carries the position from call to call, so one listing must keep using the
 * same object, starting at 1. PrintoutLine closes a full page, adds the heading when a page begins
 * and then writes the part, taking its text from HeadingLine and PartLine, which touch no printer.
 */
#include "reports/printout_line.h"

#include "decimal/decimal_values.h"
#include "kit/strings.h"
#include "shell/printer_checks.h"

namespace stockhand {
namespace {

constexpr std::string_view kColumnHeading =
    "  Part Number              Description              Quan on hand         Cost     ";

// `text` blank-padded and cut to exactly `width` characters.
std::string Fixed(std::string_view text, int width) {
  return PadRight(text.substr(0, static_cast<size_t>(width)), width);
}

std::string Cut(std::string_view text, size_t width) {
  return std::string(text.substr(0, width));
}

}  // namespace

std::string ClassBanner(const MiscConstants& misc, int class_no) {
  if (class_no < 1 || class_no > kClassCount) return " ";
  return " ******* " + misc.ClassName[static_cast<size_t>(class_no - 1)] + " *******";
}

std::string HeadingLine(int line, const MiscConstants& misc, int class_no, std::string_view title) {
  switch (line) {
    case 1:
      return "  INVENTORY PRINT-OUT " + ClassBanner(misc, class_no);
    case 2:
      return "  " + Cut(title, kTitleCapacity);
    case 4:
      return std::string(kColumnHeading);
    default:
      return {};
  }
}

std::string PartLine(const PartRecord& part) {
  std::string line = Fixed(part.PartNumber, kPartNumberCapacity);
  line += RepeatChar(' ', 2);
  line += Fixed(part.Description, kDescriptionCapacity);
  line += RepeatChar(' ', 4);
  // Blanks are added before the cut, so 3 becomes "3   " while -1234 becomes "-123", the sign
  // using one of the four places.
  line += Cut(IntToText(part.QuantityAvailable) + "    ", 4);
  line += RepeatChar(' ', 10);
  line += Cut(FormatDecimal(part.CostPrice, 7, 2), 10);
  return line;
}

void PrintoutLine(Shell& shell, PrinterStream& printer, const MiscConstants& misc,
                  const PartRecord& part, ListingPage& page, int class_no,
                  std::string_view title) {
  // The counter reaches 60 after the 59th part, but the page is closed only when another part
  // arrives.
  if (page.line_counter == kLinesPerPage + 1) {
    page.line_counter = 1;
    printer.WriteLine();
    printer.WriteLine();
  }
  CheckPrinterWrite(shell, printer, kPrinterNotResponding);
  if (page.line_counter == 1) {
    for (int line = 1; line <= kHeadingLines; ++line)
      printer.WriteLine(HeadingLine(line, misc, class_no, title));
  }
  // The position advances even if the printer refuses the line, so a lost line still uses up its
  // place.
  ++page.line_counter;
  printer.WriteLine(PartLine(part));
  CheckPrinterWrite(shell, printer, kPrinterNotResponding);
}

}  // namespace stockhand
