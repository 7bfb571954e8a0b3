// A new part saved by Add/Edit while the file system fails the 1st, 2nd, 3rd ... transfer or
// sync from the moment the PARTS lock is taken (once, or from then on as a vanished disk would;
// whole or torn writes), until a run meets no fault. After every run, whether the program
// crashed there or went on and closed its files, PARTS and REORDER open, prove sound and hold
// the whole part (record, number key, description key) or nothing of it; and a part that is not
// there was reported to the operator.
#include <gtest/gtest.h>

#include <memory>

#include "inventory/data_directory.h"
#include "inventory/misc_constants.h"
#include "isam/file_io.h"
#include "isam/integrity.h"
#include "parts/add_edit.h"
#include "parts/engine_seams.h"
#include "sales/counter_fixture.h"

namespace stockhand {
namespace {

using testing::LockSeam;
using testing::RecordingBackend;

constexpr int kBaselineParts = 40;
constexpr char kUpdateFailed[] = "Unable to update Inventory file correctly, CALL KVX ASAP!! ";

struct FaultMode {
  const char* name;
  bool sticky;
  size_t torn_bytes;
  bool crash;  // the process ends right after the function (else the files are closed)
};

void PrintTo(const FaultMode& mode, std::ostream* out) {
  *out << mode.name;
}

std::string BaselineNumber(int i) {
  return "2-P" + std::to_string(1000 + i);
}

// One run of the counter program on `fs`: screen, shell and the two files.
struct Counter {
  explicit Counter(FileSystem& fs) : backend(clock), console(backend, clock), shell(console),
                                     store(shell, files) {
    ResetEngineForTest();
    SetEngineFileSystem(&fs);
    EngineStartWithBudget(8 * kPageBufferBytes);
    OpenKeyedFile(files.parts, "PARTS");
    EXPECT_TRUE(EngineOk()) << EngineError();
    OpenKeyedFile(files.reorder, "REORDER");
    EXPECT_TRUE(EngineOk()) << EngineError();
    backend.set_exhausted_policy(ExhaustedPolicy::kEscape);
  }
  void Close() {
    CloseKeyedFile(files.parts);
    CloseKeyedFile(files.reorder);
  }
  VirtualClock clock;
  RecordingBackend backend;
  Console console;
  Shell shell;
  InventoryFiles files;
  PartsStore store;
  MiscConstants misc;
  DataDirectory data;
};

class AddFaultTest : public ::testing::TestWithParam<FaultMode> {
 protected:
  void SetUp() override {
    ResetEngineForTest();
    SetEngineFileSystem(&base_);
    EngineStartWithBudget(64 * kPageBufferBytes);
    InventoryFiles files;
    CreateKeyedFile(files.parts, "PARTS", kPartRecordSize, 2,
                    MakeKeyTable({{kPartNumberKeyWidth, false}, {kDescriptionKeyWidth, true}}));
    CreateKeyedFile(files.reorder, "REORDER", kReorderRecordSize, 1,
                    MakeKeyTable({{kPartNumberKeyWidth, false}}));
    ASSERT_TRUE(EngineOk());
    LockFile(files.parts);
    for (int i = 0; i < kBaselineParts; ++i) {
      PartRecord p;
      p.PartNumber = MakeKey(BaselineNumber(i), kPartNumberKeyWidth);
      p.Description = "PART " + std::to_string(i % 7);
      const PartBytes bytes = EncodePartRecord(p);
      int32_t ref = 0;
      InsertRecord(files.parts, ref, bytes.data(), bytes.size());
      InsertKey(files.parts, kPartNumberKey, ref, p.PartNumber);
      InsertKey(files.parts, kDescriptionKey, ref, MakeKey(p.Description, kDescriptionKeyWidth));
    }
    UnlockFile(files.parts);
    CloseKeyedFile(files.parts);
    CloseKeyedFile(files.reorder);
    ASSERT_TRUE(EngineOk());
    ResetEngineForTest();
  }
  void TearDown() override { ResetEngineForTest(); }

  MemoryFileSystem base_;
};

TEST_P(AddFaultTest, TheFilesHoldTheWholeNewPartOrNothingOfIt) {
  const FaultMode mode = GetParam();
  int whole = 0, nothing = 0;
  for (long n = 1;; ++n) {
    MemoryFileSystem mem;
    for (const char* name : {"PARTS.DAT", "PARTS.IX", "PARTS.DIA", "REORDER.DAT", "REORDER.IX",
                             "REORDER.DIA"})
      mem.Bytes(name) = base_.Bytes(name);
    FaultFileSystem faulty(mem);
    faulty.SetTornBytes(mode.torn_bytes);
    bool fired = false;
    bool reported = false;
    {
      Counter counter(faulty);
      PartMaintenance m{counter.shell, counter.store, counter.misc, counter.data, 46000};
      LockSeam::Install(counter.shell);
      LockSeam::on = counter.files.parts;
      LockSeam::then = [&faulty, n, &mode] { faulty.Arm(n, mode.sticky); };
      counter.backend.Type("1-NEWPART\r\rSPARK PLUG\r");
      counter.backend.Press(CharKey(CtrlKey('Y')));
      counter.backend.Type("6");
      counter.backend.Press(ExtendedKey(kScanEnd));
      counter.backend.Type("E ");  // the space acknowledges a failure
      AddEditParts(m);
      fired = faulty.fired();
      reported = counter.backend.Showed(kUpdateFailed);
      faulty.Disarm();
      if (!mode.crash) counter.Close();
    }
    ResetEngineForTest();  // whatever the run left open is forgotten, as after a crash
    Counter after(mem);
    int32_t ref = 0;
    const bool present = after.store.FindPart("1-NEWPART", ref, false);
    int32_t by_description = 0;
    LookupKey(after.files.parts, kDescriptionKey, by_description,
              MakeKey("SPARK PLUG", kDescriptionKeyWidth));
    const int numbers = EntryCount(after.files.parts, kPartNumberKey);
    const int descriptions = EntryCount(after.files.parts, kDescriptionKey);
    PartRecord part;
    const bool readable = present && after.store.ReadPart(ref, part, nullptr, false);
    after.Close();
    for (const char* name : {"PARTS", "REORDER"}) {
      IntegrityReport report = CheckKeyedFile(name, &mem, true);
      ASSERT_TRUE(report.sound()) << "fault at transfer " << n << ": " << name << ": "
                                  << report.problems[0];
    }
    if (present) {
      ASSERT_TRUE(readable) << "fault at transfer " << n;
      EXPECT_EQ(part.Description, "SPARK PLUG") << n;
      EXPECT_EQ(part.QuantityAvailable, 6) << n;
      EXPECT_EQ(by_description, ref) << "fault at transfer " << n;
      EXPECT_EQ(numbers, kBaselineParts + 1) << n;
      EXPECT_EQ(descriptions, kBaselineParts + 1) << n;
      ++whole;
    } else {
      EXPECT_EQ(by_description, 0) << "a description key without its part, fault " << n;
      EXPECT_EQ(numbers, kBaselineParts) << n;
      EXPECT_EQ(descriptions, kBaselineParts) << n;
      EXPECT_TRUE(reported) << "a part lost without a word, fault at transfer " << n;
      ++nothing;
    }
    if (!fired) break;
    ASSERT_LT(n, 10000);
  }
  EXPECT_GT(nothing, 0);  // early faults leave nothing
  EXPECT_GT(whole, 0);    // the run without a fault, at least, saved the part
}

INSTANTIATE_TEST_SUITE_P(
    EachTransferInTurn, AddFaultTest,
    ::testing::Values(FaultMode{"OnceCrash", false, 0, true},
                      FaultMode{"StickyCrash", true, 0, true},
                      FaultMode{"OnceTornCrash", false, 4, true},
                      FaultMode{"OnceClosed", false, 0, false},
                      FaultMode{"StickyTornClosed", true, 4, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stockhand
