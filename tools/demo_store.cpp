/*
 * Builds a store from generated data: WriteSettings writes the class names and company header,
 * DemoCsv makes the parts as CSV text in memory, and MakeDemoStore feeds that text to ImportParts.
 * The class list is shared by the settings and the part numbers, so the two agree. Amounts are
 * drawn as whole cents and become decimal text in Money.
 */
#include "demo_store.h"

#include <filesystem>
#include <random>
#include <sstream>

#include "csv.h"
#include "inventory/data_directory.h"
#include "inventory/day_numbers.h"
#include "inventory/misc_constants.h"
#include "inventory/records.h"
#include "part_rows.h"
#include "transfer.h"

namespace stockhand {
namespace {

struct DemoClass {
  const char* name;
  std::vector<const char*> items;  // descriptions; each gets several sizes
};

// A class's position matters: WriteSettings stores its name at that index, and DemoCsv starts its
// part numbers with the index plus one.
const std::vector<DemoClass>& DemoClasses() {
  static const std::vector<DemoClass> classes = {
      {"ENGINE",
       {"SPARK PLUG", "PISTON RING SET", "TIMING BELT", "VALVE COVER GASKET", "WATER PUMP",
        "THERMOSTAT", "OIL PAN GASKET", "HEAD BOLT"}},
      {"BRAKES",
       {"BRAKE PAD SET", "BRAKE ROTOR", "BRAKE CALIPER", "BRAKE HOSE", "MASTER CYLINDER",
        "BRAKE SHOE SET", "WHEEL CYLINDER"}},
      {"ELECTRICAL",
       {"ALTERNATOR", "STARTER MOTOR", "BATTERY CABLE", "HEADLAMP BULB", "FUSE", "IGNITION COIL",
        "RELAY"}},
      {"SUSPENSION",
       {"SHOCK ABSORBER", "STRUT MOUNT", "BALL JOINT", "TIE ROD END", "SWAY BAR LINK",
        "CONTROL ARM BUSHING"}},
      {"FILTERS", {"OIL FILTER", "AIR FILTER", "FUEL FILTER", "CABIN FILTER", "TRANS FILTER"}},
      {"FASTENERS",
       {"HEX BOLT", "FLAT WASHER", "LOCK NUT", "COTTER PIN", "HOSE CLAMP", "SHEET METAL SCREW"}},
  };
  return classes;
}

void WriteSettings(const std::string& dir, std::ostream& out) {
  MiscConstants misc;
  for (size_t c = 0; c < DemoClasses().size(); ++c) misc.ClassName[c] = DemoClasses()[c].name;
  misc.CompanyName = "DEMO AUTO PARTS";
  misc.CompanyAddress = {"1200 MAIN STREET", "SUITE 4", ""};
  misc.CompanyCity = "SPRINGFIELD";
  misc.CompanyState = "IL";
  misc.CompanyZip = "62701";
  misc.CompanyPhone = "217-555-0142";
  misc.NotesLine = {"THANK YOU FOR YOUR BUSINESS", "RETURNS WITHIN 30 DAYS WITH RECEIPT",
                    "THIS IS A DEMO STORE"};
  misc.PaperWidth = 80;
  uint16_t code = 0;
  DecimalParse("6.25", misc.SalesTaxRate, code);
  std::string path = DataDirectory(dir).MiscFile();
  bool ok = WriteMiscFile(path, misc) == MiscWriteResult::kOk;
  out << (ok ? "demo: wrote " : "demo: could not write ") << path << '\n';
}

// Divides in decimal arithmetic, so no binary rounding enters a price; should the division report
// anything but kOk, the text is "0".
std::string Money(int cents) {
  Decimal value{}, hundred{}, result{};
  DecimalFromLong(cents, value);
  DecimalFromLong(100, hundred);
  if (DecimalDivQuiet(value, hundred, result) != DecimalStatus::kOk) return "0";
  return ExactDecimalText(result);
}

// The CSV of every demo part: the header the import reads, one row per part.
std::string DemoCsv() {
  // Every pick advances this one generator, so adding, removing or moving a draw changes the
  // values of all later parts, even though the seed stays the same.
  std::mt19937 random(1992);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::vector<std::string> header = PartHeader();
  std::string csv = CsvRecord(header);
  DayNumber today = TodayDayNumber();
  for (int n = 0; n < kDemoPartCount; ++n) {
    // Parts go round the classes in turn, and each full round moves on to the next item. For n =
    // 7, c is 1 and the item index is 7 / 6 = 1: BRAKE ROTOR, numbered 2-B1049.
    int c = n % int(DemoClasses().size());
    const DemoClass& cls = DemoClasses()[size_t(c)];
    std::string item = cls.items[size_t(n / int(DemoClasses().size())) % cls.items.size()];
    // Cells not filled below stay empty strings. The fixed indexes follow the column order of
    // PartHeader, so a change there must be matched here.
    std::vector<std::string> row(header.size());
    row[0] =
        std::to_string(c + 1) + "-" + std::string(1, char('A' + c)) + std::to_string(1000 + n * 7);
    // Descriptions can repeat: n = 4 and n = 34 both give "OIL FILTER #1". The part numbers differ
    // because they contain n * 7.
    row[1] = item + " #" + std::to_string(1 + n / 40);
    row[2] = std::string(1, char('A' + pick(0, 7))) + "-" + std::to_string(pick(1, 40));
    int level = pick(0, 6) == 0 ? -1 : pick(2, 8);
    // Round 3 of every seven is low unless the level is -1, which one draw in seven gives: about
    // 1/7 of 6/7, or one part in eight.
    bool low = (n / int(DemoClasses().size())) % 7 == 3 && level >= 0;  // some in every class
    // A low part gets 0 up to its level, another at least one more than its level. With level -1
    // that second range is 0..39, so the quantity is not negative.
    row[3] = std::to_string(low ? pick(0, level) : pick(level + 1, level + 40));
    row[4] = std::to_string(level);
    row[5] = std::to_string(pick(0, 2) == 0 ? 0 : pick(10, 30));
    int cost = pick(50, 25000);
    // The division is in whole cents and drops the remainder: a cost of 55 gives 715 / 10 = 71.
    row[6] = Money(cost * 13 / 10);                           // wholesale
    row[7] = Money(cost * 2);                                 // retail
    row[8] = Money(cost);                                     // cost
    // Money divides by 100, so a percentage is multiplied by 100 first: 5 goes in as 500 and comes
    // out as 5.
    row[9] = Money(pick(0, 3) == 0 ? pick(1, 20) * 100 : 0);  // discount percent
    // OnReorderList, DateFlagged and FlaggedLevel stay empty: taken from the quantity and level.
    row[13] = "30";
    for (int day = 0; day < kHistorySlots; ++day) {
      // Slot 0 is the oldest day and the last slot subtracts 0, which is today.
      CalendarDate date = DateFromDayNumber(DayNumber(today - (kHistorySlots - 1 - day)));
      char text[32];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
      row[size_t(14 + day)] = text;
      row[size_t(14 + kHistorySlots + day)] = std::to_string(pick(0, 9) < 6 ? 0 : pick(1, 6));
    }
    csv += CsvRecord(row);
  }
  return csv;
}

}  // namespace

bool MakeDemoStore(const std::string& dir, std::ostream& out) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // Tested before anything is written, so an existing store keeps its settings file as well as its
  // parts.
  if (std::filesystem::exists(DataDirectory(dir).Path("PARTS.DAT"))) {
    out << "demo: " << dir << " already holds a store; nothing is changed\n";
    return false;
  }
  WriteSettings(dir, out);
  std::istringstream csv(DemoCsv());
  return ImportParts(dir, csv, out);
}

}  // namespace stockhand
