// A store for the end-to-end tests, made through the engine and the parts layer like a real one.
//
//   e2e_sale_store DIR make        PARTS (with its nine system records) and REORDER, then the parts
//                             read from standard input, one a line:
//                             number|description|location|quantity|level|alert|wholesale|retail|cost
//   e2e_sale_store DIR show NUMBER one line about the part: quantity=Q today=T listed=L reorder=R
//                             (T: sold in today's slot of its ring, R: REORDER entries of it)
// Exit code 0 done, 1 failed.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "decimal/decimal_values.h"
#include "inventory/data_directory.h"
#include "inventory/day_numbers.h"
#include "inventory/inventory_files.h"
#include "inventory/parts_store.h"
#include "inventory/records.h"
#include "isam/engine.h"
#include "isam/station_driver.h"
#include "isam/status.h"
#include "kit/headless.h"
#include "shell/shell.h"

namespace stockhand {
namespace {

// Seeding asks for nothing here: the lock is the engine's own.
class QuietDialog : public OperatorDialog {
 public:
  void PushAnyKey(std::string_view text) override { std::cerr << text << '\n'; }
  bool AskYesNo(std::string_view) override { return true; }
  void ShowBottomLine(std::string_view, int, uint8_t) override {}
  bool LockWithRetry(KeyedFile* file) override {
    LockFile(file);
    return EngineOk();
  }
  void FatalStop(std::string_view text) override { std::cerr << text << '\n'; }
  void IsamErrorStop(int code, int) override { std::cerr << "ISAM error " << code << '\n'; }
  void EndProgram() override {}
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '|')) out.push_back(field);
  return out;
}

bool Make(PartsStore& store) {
  const DayNumber today = TodayDayNumber();
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::vector<std::string> f = Split(line);
    if (f.size() != 9) {
      std::cerr << "bad line: " << line << '\n';
      return false;
    }
    PartRecord p;
    p.PartNumber = MakeKey(f[0], kPartNumberKeyWidth);
    p.Description = f[1];
    p.Location = f[2];
    p.QuantityAvailable = static_cast<int16_t>(std::stoi(f[3]));
    p.ReorderQuantity = static_cast<int16_t>(std::stoi(f[4]));
    p.StockItemFlag = static_cast<int16_t>(std::stoi(f[5]));
    p.WholesalePrice = ParseDecimal(f[6]).value;
    p.RetailPrice = ParseDecimal(f[7]).value;
    p.CostPrice = ParseDecimal(f[8]).value;
    p.HistorySlot = 1;
    p.HistoryDay[0] = today;
    int32_t ref = 0;
    if (store.AddPart(p, ref) != StoreResult::kOk) {
      std::cerr << "cannot add " << f[0] << ": " << EngineError() << '\n';
      return false;
    }
  }
  return true;
}

bool Show(PartsStore& store, const std::string& number) {
  int32_t ref = 0;
  PartRecord p;
  if (!store.FindPart(number, ref, false) || !store.ReadPart(ref, p, nullptr, false)) {
    std::cerr << "no part " << number << '\n';
    return false;
  }
  const DayNumber today = TodayDayNumber();
  int sold = 0;
  for (int i = 0; i < kHistorySlots; ++i)
    if (p.HistoryDay[static_cast<size_t>(i)] == today) sold = p.HistorySold[static_cast<size_t>(i)];
  int32_t entry = 0;
  const int listed_in_reorder = store.FindReorderEntry(p.PartNumber, entry, false) ? 1 : 0;
  std::cout << "quantity=" << p.QuantityAvailable << " today=" << sold
            << " listed=" << (p.OnReorderList ? 1 : 0) << " reorder=" << listed_in_reorder << '\n';
  return true;
}

int Run(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: e2e_sale_store DIR make | show NUMBER\n";
    return 1;
  }
  const DataDirectory data(argv[1]);
  const std::string command = argv[2];
  HeadlessConsole console;
  Shell shell(console.console());
  SelectSingleStationDriver();
  EngineStart(kEngineKeepFree);
  InventoryFiles files;
  QuietDialog dialog;
  if (!OpenInventoryFiles(dialog, files, data)) return 1;
  PartsStore store(shell, files);
  bool ok = false;
  if (command == "make") ok = Make(store);
  if (command == "show" && argc > 3) ok = Show(store, argv[3]);
  CloseInventoryFiles(dialog, files);
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace stockhand

int main(int argc, char** argv) { return stockhand::Run(argc, argv); }
