// Fixture of the maintenance commands' tests: a real store in a temporary directory, made as the
// counter program makes it (PARTS with its system records, an empty REORDER), parts added the way
// a sale or an edit leaves them, and helpers that damage the files as real life does.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "db_command.h"
#include "inventory/data_directory.h"
#include "inventory/inventory_files.h"
#include "inventory/records.h"
#include "isam/engine.h"
#include "isam/test_support.h"
#include "tool_store.h"

namespace stockhand::testing {

inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class StoreTest : public ::testing::Test {
 public:
  void SetUp() override { Fresh(); }
  // An empty store again: nothing in the directory but new PARTS and REORDER files, open.
  void Fresh() {
    ResetEngineForTest();
    files_ = InventoryFiles{};
    for (const auto& entry : std::filesystem::directory_iterator(dir_.File("")))
      std::filesystem::remove_all(entry.path());
    std::ostringstream quiet;
    ASSERT_TRUE(StartToolEngine(quiet));
    ToolDialog dialog(quiet, true);
    ASSERT_TRUE(OpenInventoryFiles(dialog, files_, DataDirectory(dir_.File(""))));
  }
  void TearDown() override { ResetEngineForTest(); }

  // Nothing in the directory at all: the store a new machine starts from.
  void Empty() {
    Fresh();
    CloseStore();
    ResetEngineForTest();
    for (const auto& entry : std::filesystem::directory_iterator(dir_.File("")))
      std::filesystem::remove_all(entry.path());
  }
  std::string Path(const std::string& name) const {
    return DataDirectory(dir_.File("")).Path(name);
  }

  // A part as a counter leaves it; `listed` also gives it its REORDER entry and flag.
  PartRecord Part(const std::string& number, const std::string& description, int16_t quantity,
                  int16_t level) {
    PartRecord p;
    p.PartNumber = MakeKey(number, kPartNumberKeyWidth);
    p.Description = description;
    p.Location = "B-" + std::to_string(quantity);
    p.QuantityAvailable = quantity;
    p.ReorderQuantity = level;
    p.StockItemFlag = 5;
    DecimalFromLong(quantity * 3 + 1, p.RetailPrice);
    p.HistorySlot = 2;
    p.HistoryDay[0] = 45000;
    p.HistoryDay[1] = 45001;
    p.HistorySold[1] = 3;
    return p;
  }
  int32_t Add(PartRecord p, bool listed = false) {
    p.OnReorderList = listed;
    PartBytes bytes = EncodePartRecord(p);
    LockFile(files_.parts);
    int32_t ref = 0;
    InsertRecord(files_.parts, ref, bytes.data());
    InsertKey(files_.parts, kPartNumberKey, ref, MakeKey(p.PartNumber, kPartNumberKeyWidth));
    InsertKey(files_.parts, kDescriptionKey, ref, MakeKey(p.Description, kDescriptionKeyWidth));
    if (!batch_) UnlockFile(files_.parts);
    EXPECT_TRUE(EngineOk()) << EngineError();
    if (listed) AddReorder(p);
    return ref;
  }
  void AddReorder(const PartRecord& p) {
    ReorderRecord r;
    r.PartNumber = p.PartNumber;
    r.Description = p.Description;
    r.DateFlagged = 45001;
    r.ReorderQuantity = p.ReorderQuantity;
    ReorderBytes bytes = EncodeReorderRecord(r);
    LockFile(files_.reorder);
    int32_t ref = 0;
    InsertRecord(files_.reorder, ref, bytes.data());
    InsertKey(files_.reorder, kReorderKey, ref, r.PartNumber);
    if (!batch_) UnlockFile(files_.reorder);
    EXPECT_TRUE(EngineOk()) << EngineError();
  }
  // A small store: three classes of parts, some at or below their reorder level.
  void Stock(int count = 150) {
    batch_ = true;  // one locked stretch (one commit) for them all
    for (int i = 0; i < count; ++i) {
      std::string number = std::to_string(1 + i % 3) + "-P" + std::to_string(1000 + i);
      int16_t quantity = int16_t(i % 11), level = int16_t(i % 7 == 0 ? -1 : 3);
      Add(Part(number, "PART " + std::to_string(i % 40), quantity, level),
          level >= 0 && quantity <= level);
    }
    batch_ = false;
    UnlockFile(files_.parts);
    UnlockFile(files_.reorder);
    ASSERT_TRUE(EngineOk());
  }
  void CloseStore() {
    if (files_.parts) CloseKeyedFile(files_.parts);
    if (files_.reorder) CloseKeyedFile(files_.reorder);
  }

  // The live records of a data file by part number (PARTS: the bytes at offset 5; REORDER: 4).
  std::map<std::string, std::vector<uint8_t>> LiveRecords(const std::string& file) {
    bool parts = file == "PARTS";
    size_t length = parts ? kPartRecordSize : kReorderRecordSize;
    std::vector<uint8_t> bytes = FileBytes(Path(file + ".DAT"));
    std::map<std::string, std::vector<uint8_t>> out;
    for (size_t at = length; at + length <= bytes.size(); at += length) {
      std::vector<uint8_t> record(bytes.begin() + long(at), bytes.begin() + long(at + length));
      if (record[0] || record[1] || record[2] || record[3]) continue;
      size_t field = parts ? 5 : 4;
      out[std::string(record.begin() + long(field + 1),
                      record.begin() + long(field + 1 + std::min<size_t>(record[field], 20)))] =
          record;
    }
    return out;
  }

  int Run(std::vector<std::string> args, const std::string& input = "") {
    out_.str("");
    err_.str("");
    std::istringstream in(input);
    args.insert(args.begin(), {"-d", dir_.File("")});
    CloseStore();
    ResetEngineForTest();  // each command is a process of its own
    files_ = InventoryFiles{};
    return RunStockhandDb(args, in, out_, err_);
  }

  TempDir dir_;
  InventoryFiles files_;
  bool batch_ = false;
  std::ostringstream out_, err_;
};

}  // namespace stockhand::testing
