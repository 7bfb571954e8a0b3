// The maintenance commands on a real store: check sees every kind of damage the program meets,
// and rebuild repairs each one keeping every readable record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "store_fixture.h"

namespace stockhand::testing {
namespace {

using ::testing::HasSubstr;

class MaintenanceTest : public StoreTest {
 public:
  // Rewrites a part's record in place, its index entries left as they were.
  void RewriteBehindTheIndex(int32_t ref, const PartRecord& p) {
    PartBytes bytes = EncodePartRecord(p);
    LockFile(files_.parts);
    RewriteRecord(files_.parts, ref, bytes.data());
    UnlockFile(files_.parts);
    ASSERT_TRUE(EngineOk());
  }
  void RemoveKeys(int32_t ref, const PartRecord& p) {
    LockFile(files_.parts);
    RemoveKey(files_.parts, kPartNumberKey, ref, MakeKey(p.PartNumber, kPartNumberKeyWidth));
    RemoveKey(files_.parts, kDescriptionKey, ref, MakeKey(p.Description, kDescriptionKeyWidth));
    UnlockFile(files_.parts);
    ASSERT_TRUE(EngineOk());
  }
  void Cut(const std::string& file, long bytes) {
    ASSERT_EQ(truncate(Path(file).c_str(), long(FileBytes(Path(file)).size()) - bytes), 0);
  }
  void PokeByte(const std::string& file, size_t at, uint8_t value) {
    std::vector<uint8_t> bytes = FileBytes(Path(file));
    ASSERT_LT(at, bytes.size());
    bytes[at] = value;
    WriteFileBytes(Path(file), bytes);
  }
};

// Each damage a store meets in real life, how it is made, and what check says about it.
struct Damage {
  const char* what;
  std::function<void(MaintenanceTest&, int32_t ref, const PartRecord& part)> make;
  const char* said;
};

const Damage kDamages[] = {
    {"zeroed companion file",
     [](MaintenanceTest& t, int32_t, const PartRecord&) {
       t.CloseStore();
       WriteFileBytes(t.Path("PARTS.DIA"), {0, 0, 0, 0});
     },
     "PARTS: the companion file has no consistent marker and at byte 1 an entry the open "
     "cannot replay"},
    {"record without keys",
     [](MaintenanceTest& t, int32_t ref, const PartRecord& p) { t.RemoveKeys(ref, p); },
     "(\"2-P1004\"): no part-number entry"},
    {"stale description key",
     [](MaintenanceTest& t, int32_t ref, const PartRecord& p) {
       PartRecord renamed = p;
       renamed.Description = "RENAMED BEHIND THE INDEX";
       t.RewriteBehindTheIndex(ref, renamed);
     },
     "(\"2-P1004\"): description entry \"PART 4\" is not made from the record (that would be "
     "\"RENAMED BEHIND THE INDEX\")"},
    {"partial index row",
     [](MaintenanceTest& t, int32_t, const PartRecord&) {
       t.CloseStore();
       t.Cut("PARTS.IX", 1000);
     },
     "whole rows of pages"},
    {"deleted index file",
     [](MaintenanceTest& t, int32_t, const PartRecord&) {
       t.CloseStore();
       std::remove(t.Path("PARTS.IX").c_str());
     },
     "PARTS: cannot open the index file"},
    {"update interrupted",
     [](MaintenanceTest& t, int32_t, const PartRecord&) {
       t.CloseStore();
       t.PokeByte("PARTS.DAT", 20, 1);
     },
     "PARTS: the update-in-progress byte is set"},
    {"flag without its REORDER entry",
     [](MaintenanceTest& t, int32_t ref, const PartRecord& p) {
       PartRecord flagged = p;
       flagged.OnReorderList = true;
       t.RewriteBehindTheIndex(ref, flagged);
     },
     "PARTS: record 14 (\"2-P1004\"): flagged for reorder, but REORDER has no entry for it"},
    {"REORDER entry of no part",
     [](MaintenanceTest& t, int32_t, const PartRecord& p) {
       PartRecord gone = p;
       gone.PartNumber = MakeKey("8-GONE", kPartNumberKeyWidth);
       t.AddReorder(gone);
     },
     "(\"8-GONE\"): PARTS has no such part"},
    {"system record removed",
     [](MaintenanceTest& t, int32_t, const PartRecord&) {
       PartRecord system;
       system.PartNumber = "3-";
       system.Description = kSystemRecordDescription;
       t.RemoveKeys(3, system);
       LockFile(t.files_.parts);
       RemoveRecord(t.files_.parts, 3);
       UnlockFile(t.files_.parts);
     },
     "PARTS: system record \"3-\" is missing"},
};

TEST_F(MaintenanceTest, CheckPassesAWorkingStore) {
  Stock();
  EXPECT_EQ(Run({"check"}), 0) << out_.str();
  EXPECT_EQ(out_.str(), "");
}

TEST_F(MaintenanceTest, CheckFindsEachDamageOnItsOwnLine) {
  for (const Damage& damage : kDamages) {
    Fresh();
    Stock(40);
    // Part 4 is record 14 (after the nine system records), in class 2, not listed.
    PartRecord part = Part("2-P1004", "PART 4", 4, 3);
    part.OnReorderList = false;
    std::vector<uint8_t> bytes(kPartRecordSize);
    ReadRecord(files_.parts, 14, bytes.data());
    ASSERT_EQ(DecodePartRecord(bytes.data()).PartNumber, MakeKey("2-P1004", 20));
    part = DecodePartRecord(bytes.data());
    damage.make(*this, 14, part);
    EXPECT_EQ(Run({"check"}), 1) << damage.what;
    EXPECT_THAT(out_.str(), HasSubstr(damage.said)) << damage.what;
  }
}

}  // namespace
}  // namespace stockhand::testing
