// A counter for tests: a headless screen that remembers every text it showed on rows 20 to 25,
// a shell whose stops are recorded, and PARTS and REORDER made through the engine in a
// temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inventory/inventory_files.h"
#include "inventory/misc_constants.h"
#include "inventory/parts_store.h"
#include "inventory/records.h"
#include "isam/engine.h"
#include "isam/status.h"
#include "kit/headless.h"
#include "kit/strings.h"
#include "sales/bill.h"
#include "shell/shell.h"
#include "shell/shell_fixture.h"
#include "shell/test_dir.h"

namespace stockhand::testing {

// Every change of rows 20 to 25 at the moments the program showed the screen.
class RecordingBackend : public HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  // Hands the picture to the base class first, then records it. A screen equal to the last one
  // kept adds no frame. The list of row texts is one flat list for all six rows, and a text is
  // compared only with the last one added, whichever row that came from. It may therefore hold
  // repeats, which does not matter to Showed, since that asks only whether a text occurs.
  void Present(const ScreenImage& cells, int row, int col, CursorShape shape) override {
    HeadlessBackend::Present(cells, row, col, shape);
    if (frames.empty() || frames.back() != cells) frames.push_back(cells);
    for (int r = 20; r <= 25; ++r) {
      std::string text;
      for (int c = 1; c <= 80; ++c) text += static_cast<char>(cells[CellIndex(r, c)].ch);
      text = std::string(TrimRight(text));
      if (!text.empty() && (seen.empty() || seen.back() != text)) seen.push_back(text);
    }
  }
  // True when some shown row of 20..25 held `text`.
  bool Showed(std::string_view text) const {
    for (const std::string& s : seen)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  // True when some shown screen held `text` at (row, col) in `attr`.
  bool ShowedAt(int row, int col, std::string_view text, uint8_t attr) const {
    // Text and colour must match within one and the same frame; a frame is given up at its first
    // cell that differs.
    for (const ScreenImage& f : frames) {
      bool all = true;
      for (size_t i = 0; i < text.size() && all; ++i) {
        const Cell& cell = f[CellIndex(row, col + static_cast<int>(i))];
        all = cell.ch == static_cast<uint8_t>(text[i]) && cell.attr == attr;
      }
      if (all) return true;
    }
    return false;
  }
  std::vector<std::string> seen;
  std::vector<ScreenImage> frames;
};

class CounterFixture {
 public:
  // Each object here is built on the ones before it, so the members must stay declared in this
  // order: clock, backend, console, shell, files, store.
  CounterFixture() : backend_(clock_), console_(backend_, clock_), shell_(console_), store_(shell_, files_) {
    // A stop is noted as "code:message" and control returns to the caller, so a test can look at
    // it afterwards. The lambda holds this, so the fixture must stay where it was built.
    shell_.stop = [this](int code, std::string_view message) {
      stops_.push_back(std::to_string(code) + ":" + std::string(message));
    };
    // The engine is shared by the whole process, so it is reset before it is started for this
    // test.
    ResetEngineForTest();
    EngineStartWithBudget(256 * kPageBufferBytes);
    CreateKeyedFile(files_.parts, dir_.Path("PARTS"), kPartRecordSize, 2,
                    MakeKeyTable({{kPartNumberKeyWidth, false}, {kDescriptionKeyWidth, true}}));
    EXPECT_TRUE(EngineOk());
    CreateKeyedFile(files_.reorder, dir_.Path("REORDER"), kReorderRecordSize, 1,
                    MakeKeyTable({{kPartNumberKeyWidth, false}}));
    EXPECT_TRUE(EngineOk());
    SetRefind(files_.parts, kPartNumberKey);
  }
  // The body runs before the members are destroyed, so the engine is reset while files_ and dir_
  // still exist.
  ~CounterFixture() { ResetEngineForTest(); }

 protected:
  int32_t AddPart(std::string number, std::string description, int16_t quantity,
                  int16_t reorder = -1, int16_t alert = 0) {
    PartRecord p;
    p.PartNumber = MakeKey(number, kPartNumberKeyWidth);
    p.Description = std::move(description);
    p.QuantityAvailable = quantity;
    p.ReorderQuantity = reorder;
    p.StockItemFlag = alert;
    p.HistorySlot = 1;
    p.HistoryDay[0] = today_;
    int32_t ref = 0;
    // A failed add marks the test as failed but does not end it; ref is what PartAt takes to read
    // the part again.
    EXPECT_EQ(store_.AddPart(p, ref), StoreResult::kOk);
    return ref;
  }
  PartRecord PartAt(int32_t ref) {
    PartRecord p;
    EXPECT_TRUE(store_.ReadPart(ref, p, nullptr, false));
    return p;
  }
  int ReorderEntries() { return EntryCount(files_.reorder, kReorderKey); }
  void Keys(std::string_view text) { backend_.Type(text); }
  void Key(PcKey key) { backend_.Press(key); }
  void Ext(uint8_t scan) { backend_.Press(ExtendedKey(scan)); }
  // Text and Attr read the console's own buffer, while Shown and ShownAttr read the picture the
  // backend holds. The two can differ until the console is next presented.
  std::string Text(int row, int col, int count) {
    return console_.buffer().Text(row, col, count);
  }
  uint8_t Attr(int row, int col) { return console_.buffer().At(row, col).attr; }
  bool Showed(std::string_view text) const { return backend_.Showed(text); }
  // What the operator saw at the last moment the program waited.
  std::string Shown(int row, int col, int count) const {
    std::string text;
    // Stops at column 80, so a request near the edge gives a shorter text: column 70 with a count
    // of 20 gives 11 characters.
    for (int c = col; c < col + count && c <= 80; ++c)
      text += static_cast<char>(backend_.shown()[CellIndex(row, c)].ch);
    return text;
  }
  uint8_t ShownAttr(int row, int col) const { return backend_.shown()[CellIndex(row, col)].attr; }

  TestDir dir_;
  VirtualClock clock_;
  RecordingBackend backend_;
  Console console_;
  Shell shell_;
  InventoryFiles files_;
  PartsStore store_;
  MiscConstants misc_;
  Bill bill_;
  DayNumber today_ = 46000;
  std::vector<std::string> stops_;
};

}  // namespace stockhand::testing
