// The maintenance commands on a real store: check sees every kind of damage the program meets,
// and rebuild repairs each one keeping every readable record.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "isam/layout.h"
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
    {"update interrupted in a store without a journal",
     [](MaintenanceTest& t, int32_t, const PartRecord&) {
       t.CloseStore();
       std::remove(t.Path("PARTS.JNL").c_str());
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

// Every damage of the table is repaired: check passes after the rebuild, every part is there with
// its bytes (only the flag of a part listed without an entry comes back), REORDER keeps its
// entries, and the old files stand beside the new ones.
TEST_F(MaintenanceTest, RebuildRepairsEachDamageKeepingEveryReadableRecord) {
  for (const Damage& damage : kDamages) {
    Fresh();
    Stock(40);
    std::vector<uint8_t> bytes(kPartRecordSize);
    ReadRecord(files_.parts, 14, bytes.data());
    PartRecord part = DecodePartRecord(bytes.data());
    damage.make(*this, 14, part);
    CloseStore();
    auto parts = LiveRecords("PARTS"), reorder = LiveRecords("REORDER");
    std::vector<uint8_t> old_data = FileBytes(Path("PARTS.DAT"));
    ASSERT_EQ(Run({"rebuild"}), 0) << damage.what << "\n" << out_.str();
    EXPECT_THAT(out_.str(), HasSubstr("check: PARTS and REORDER are sound")) << damage.what;
    EXPECT_EQ(Run({"check"}), 0) << damage.what << "\n" << out_.str();
    auto rebuilt = LiveRecords("PARTS");
    if (std::string(damage.what) == "flag without its REORDER entry") {
      parts[MakeKey("2-P1004", 20)][4] = 0;  // quantity 4 above level 3: the flag is cleared
    }
    if (std::string(damage.what) == "system record removed") {
      EXPECT_EQ(rebuilt.count("3-"), 1u);
      rebuilt.erase("3-");
    }
    EXPECT_EQ(rebuilt, parts) << damage.what;
    auto reorder_after = LiveRecords("REORDER");
    if (std::string(damage.what) == "REORDER entry of no part") {
      EXPECT_EQ(reorder.erase(MakeKey("8-GONE", 20)), 1u);
      EXPECT_EQ(FileBytes(Path("REORDER.BAD")).size(), size_t(kReorderRecordSize));
    }
    EXPECT_EQ(reorder_after, reorder) << damage.what;
    EXPECT_EQ(FileBytes(Path("PARTS.DAT.old")), old_data) << damage.what;
    EXPECT_FALSE(std::filesystem::exists(Path("PARTS-rebuild.DAT"))) << damage.what;
  }
}

// A record whose bytes cannot be a part is set aside and named; a second record of a part
// number already kept is set aside too; every other record stays.
TEST_F(MaintenanceTest, RebuildSetsUnreadableRecordsAsideAndNamesThem) {
  Stock(30);
  CloseStore();
  auto before = LiveRecords("PARTS");
  std::vector<uint8_t> data = FileBytes(Path("PARTS.DAT"));
  size_t record14 = 14 * kPartRecordSize, record15 = 15 * kPartRecordSize;
  std::vector<uint8_t> unreadable(data.begin() + long(record14),
                                  data.begin() + long(record14 + kPartRecordSize));
  data[record14 + 5] = 0;  // a part number of no characters
  std::copy_n(data.begin() + long(16 * kPartRecordSize + 5), 21,
              data.begin() + long(record15 + 5));  // record 15 takes record 16's number
  WriteFileBytes(Path("PARTS.DAT"), data);
  before.erase(MakeKey("2-P1004", 20));
  before.erase(MakeKey("3-P1005", 20));

  ASSERT_EQ(Run({"rebuild", "PARTS"}), 0) << out_.str();
  EXPECT_THAT(out_.str(), HasSubstr("PARTS: record 14 set aside in PARTS.BAD: its part number "
                                    "length 0 is outside 1..20"));
  EXPECT_THAT(out_.str(), HasSubstr("PARTS: record 16 (\"1-P1006\") set aside in PARTS.BAD: "
                                    "record 15 has the same part number"));
  std::vector<uint8_t> bad = FileBytes(Path("PARTS.BAD"));
  ASSERT_EQ(bad.size(), 2u * kPartRecordSize);
  unreadable[5] = 0;
  EXPECT_TRUE(std::equal(unreadable.begin(), unreadable.end(), bad.begin()));
  auto after = LiveRecords("PARTS");
  before[MakeKey("1-P1006", 20)] = after[MakeKey("1-P1006", 20)];  // record 15's bytes now
  EXPECT_EQ(after, before);
  EXPECT_EQ(Run({"check"}), 0) << out_.str();
}

// A counter in the middle of a change holds the open lock of PARTS.DIA: the rebuild waits for it
// and only then writes.
TEST_F(MaintenanceTest, RebuildWaitsForACounterInTheMiddleOfAChange) {
  Stock(20);
  CloseStore();
  int fd = open(Path("PARTS.DIA").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_start = 0;
  lock.l_len = 1;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  std::vector<uint8_t> before = FileBytes(Path("PARTS.DAT"));
  auto started = std::chrono::steady_clock::now();
  std::thread counter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(FileBytes(Path("PARTS.DAT")), before);  // nothing written while it is held
    EXPECT_FALSE(std::filesystem::exists(Path("PARTS.DAT.old")));
    close(fd);
  });
  EXPECT_EQ(Run({"rebuild", "PARTS"}), 0) << out_.str();
  counter.join();
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
}

// Damage of any bytes of the index files, the companion files and the data file's header, as a
// disk or a careless copy leaves it: whatever the program makes of it, rebuild gives back a sound
// store with every part and every REORDER entry it had.
TEST_F(MaintenanceTest, RebuildRepairsRandomDamageKeepingEveryRecord) {
  std::mt19937 random(16);
  const char* files[] = {"PARTS.IX", "PARTS.DIA", "PARTS.DAT", "REORDER.IX", "REORDER.DIA"};
  int refused = 0;  // rounds the program itself would not have opened
  for (int round = 0; round < 12; ++round) {
    Fresh();
    Stock(60);
    LockFile(files_.parts);  // two parts erased: free slots on the chain
    for (int32_t ref : {20, 30}) {
      std::vector<uint8_t> bytes(kPartRecordSize);
      ReadRecord(files_.parts, ref, bytes.data());
      PartRecord p = DecodePartRecord(bytes.data());
      RemoveKey(files_.parts, kPartNumberKey, ref, MakeKey(p.PartNumber, 20));
      RemoveKey(files_.parts, kDescriptionKey, ref, MakeKey(p.Description, 30));
      RemoveRecord(files_.parts, ref);
    }
    UnlockFile(files_.parts);
    CloseStore();
    auto parts = LiveRecords("PARTS"), reorder = LiveRecords("REORDER");
    for (int hit = 0; hit < 3; ++hit) {
      std::string file = files[random() % std::size(files)];
      std::vector<uint8_t> bytes = FileBytes(Path(file));
      size_t span = file == "PARTS.DAT" ? size_t(kDataHeaderSize) : bytes.size();
      for (int n = 0; n < 6 && span > 0; ++n) bytes[random() % span] = uint8_t(random());
      WriteFileBytes(Path(file), bytes);
    }
    ASSERT_EQ(Run({"rebuild"}), 0) << "round " << round << "\n" << out_.str();
    const std::string said = out_.str();
    refused += said.find("the engine refuses to open it") != std::string::npos ||
               said.find("has no consistent marker") != std::string::npos;
    EXPECT_EQ(Run({"check"}), 0) << "round " << round << "\n" << out_.str();
    EXPECT_EQ(LiveRecords("PARTS"), parts) << "round " << round;
    EXPECT_EQ(LiveRecords("REORDER"), reorder) << "round " << round;
  }
  EXPECT_GT(refused, 3);
}

}  // namespace
}  // namespace stockhand::testing
