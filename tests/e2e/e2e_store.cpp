// e2e_store DIR: fills the store in DIR (made by a first start of the program) for the
// end-to-end tests, from lines on standard input:
//   class N NAME                       names class N in CLASS.KVX (the file is made if missing)
//   part NUMBER|DESCRIPTION|QTY|COST|DAYS   a part whose last recorded day is DAYS before today
//   reorder NUMBER|DESCRIPTION|DAY|QTY      a REORDER entry flagged on day number DAY
//   deleted NUMBER|DESCRIPTION|QTY|COST     a part record appended to the erased-items file
// Exit code 0 when every line was taken, 1 otherwise (with the reason on standard error).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "decimal/decimal_values.h"
#include "inventory/data_directory.h"
#include "inventory/inventory_files.h"
#include "inventory/misc_constants.h"
#include "inventory/parts_store.h"
#include "inventory/records.h"
#include "isam/engine.h"
#include "kit/headless.h"
#include "shell/shell.h"

namespace stockhand {
namespace {

std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string field;
  while (std::getline(in, field, '|')) out.push_back(field);
  return out;
}

PartRecord PartFrom(const std::vector<std::string>& f, DayNumber today) {
  PartRecord p;
  p.PartNumber = MakeKey(f.at(0), kPartNumberKeyWidth);
  p.Description = f.at(1);
  p.QuantityAvailable = static_cast<int16_t>(std::stoi(f.at(2)));
  p.ReorderQuantity = -1;
  p.CostPrice = ParseDecimal(f.at(3)).value;
  p.HistorySlot = 1;
  if (f.size() > 4) p.HistoryDay[0] = static_cast<DayNumber>(today - std::stoi(f.at(4)));
  return p;
}

bool Fail(const std::string& why) {
  std::cerr << "e2e_store: " << why << "\n";
  return false;
}

bool Run(const std::string& dir) {
  DataDirectory data(dir);
  MiscConstants misc;
  (void)ReadMiscFile(data.MiscFile(), misc);
  bool misc_changed = false;
  EngineStartWithBudget(64 * kPageBufferBytes);
  InventoryFiles files;
  OpenKeyedFile(files.parts, data.PartsFile());
  if (!EngineOk()) return Fail("PARTS will not open: " + std::to_string(EngineError()));
  OpenKeyedFile(files.reorder, data.ReorderFile());
  if (!EngineOk()) return Fail("REORDER will not open: " + std::to_string(EngineError()));
  HeadlessConsole h;
  Shell shell(h.console());
  PartsStore store(shell, files);
  DayNumber today = TodayDayNumber();
  std::string kind;
  while (std::cin >> kind) {
    std::string rest;
    std::getline(std::cin >> std::ws, rest);
    std::vector<std::string> f = Fields(rest);
    int32_t ref = 0;
    if (kind == "class") {
      size_t blank = rest.find(' ');
      misc.ClassName.at(static_cast<size_t>(std::stoi(rest.substr(0, blank)) - 1)) =
          rest.substr(blank + 1);
      misc_changed = true;
    } else if (kind == "part") {
      if (store.AddPart(PartFrom(f, today), ref) != StoreResult::kOk) return Fail("part " + rest);
    } else if (kind == "reorder") {
      ReorderRecord e;
      e.PartNumber = MakeKey(f.at(0), kPartNumberKeyWidth);
      e.Description = f.at(1);
      e.DateFlagged = static_cast<DayNumber>(std::stoi(f.at(2)));
      e.ReorderQuantity = static_cast<int16_t>(std::stoi(f.at(3)));
      if (store.AddReorderEntry(e) != StoreResult::kOk) return Fail("reorder " + rest);
    } else if (kind == "deleted") {
      PartBytes bytes = EncodePartRecord(PartFrom(f, today));
      std::ofstream out(data.DeletedItemsFile(), std::ios::binary | std::ios::app);
      out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      if (!out) return Fail("deleted " + rest);
    } else {
      return Fail("unknown line: " + kind);
    }
  }
  CloseKeyedFile(files.parts);
  CloseKeyedFile(files.reorder);
  if (misc_changed && WriteMiscFile(data.MiscFile(), misc) != MiscWriteResult::kOk)
    return Fail("CLASS.KVX not written");
  return true;
}

}  // namespace
}  // namespace stockhand

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: e2e_store DIR < lines\n");
    return 2;
  }
  return stockhand::Run(argv[1]) ? 0 : 1;
}
