// The bytes the engine leaves on disk for a fixed run of changes: data file, index file and
// companion file, each summed (FNV-1a, 64 bits) with its length, after a stretch of locked
// changes, and again after reopening and more changes. The sums were taken from the engine as it
// wrote its files before its write path was made faster; any change to the way the engine writes
// (fewer calls, gathered writes, maps) must leave every byte where it was, so that a store's
// files and the other stations see exactly what they saw before.
#include <cstdio>
#include <random>

#include "base/bytes.h"
#include "isam/station_driver.h"
#include "isam/test_support.h"

namespace stockhand {
namespace {

// Station 2 of 3, every region granted: the companion file carries the change areas of every
// station and each unlock ORs this station's changes into the others'.
class ThreeStations : public StationDriver {
 public:
  bool LockRegion(FileIo&, int32_t, int32_t) override { return true; }
  bool UnlockRegion(FileIo&, int32_t, int32_t) override { return true; }
  bool PrepareSharedFile(FileIo&) override { return true; }
  bool ShutDown() override { return true; }
  int StationNumber() const override { return 2; }
  int StationCount() const override { return 3; }
};

std::string Image(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  char text[48];
  std::snprintf(text, sizeof text, "%zu:%016llx", bytes.size(), static_cast<unsigned long long>(h));
  return text;
}

class FileImageTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SelectStationDriver(&stations_);
  }
  std::string Images() {
    return Image(Bytes("PARTS.DAT")) + " " + Image(Bytes("PARTS.IX")) + " " +
           Image(Bytes("PARTS.DIA"));
  }
  std::vector<uint8_t> Record(int i) {
    std::vector<uint8_t> r(236, 0);
    for (size_t k = 4; k < r.size(); ++k) r[k] = static_cast<uint8_t>(rng_() >> 24);
    PutShortString(r.data() + 5, 20, PartKey(i));
    return r;
  }
  static std::string PartKey(int i) {
    std::string k = std::to_string(1 + i % 8) + "-" + std::to_string(7919 * i % 100003);
    k.resize(20, ' ');
    return k;
  }
  static std::string DescKey(int i) {
    std::string k = "DESCRIPTION " + std::to_string(i % 97);
    k.resize(30, ' ');
    return k;
  }
  // Inserts parts from..to-1, each under its own lock; refs kept by part number.
  void Insert(KeyedFile* f, int from, int to) {
    for (int i = from; i < to; ++i) {
      LockFile(f);
      int32_t ref = 0;
      std::vector<uint8_t> r = Record(i);
      InsertRecord(f, ref, r.data());
      InsertKey(f, 1, ref, PartKey(i));
      InsertKey(f, 2, ref, DescKey(i));
      UnlockFile(f);
      ASSERT_TRUE(EngineOk()) << i << ": " << EngineError();
      refs_[i] = ref;
    }
  }
  void Remove(KeyedFile* f, int i) {
    LockFile(f);
    RemoveKey(f, 1, refs_[i], PartKey(i));
    RemoveKey(f, 2, refs_[i], DescKey(i));
    RemoveRecord(f, refs_[i]);
    UnlockFile(f);
    ASSERT_TRUE(EngineOk()) << i << ": " << EngineError();
  }

  ThreeStations stations_;
  std::mt19937 rng_{20261220};
  std::map<int, int32_t> refs_;
};

TEST_F(FileImageTest, ChangesLeaveTheseBytes) {
  KeyedFile* f = MakeParts();
  Insert(f, 0, 2500);
  for (int i = 0; i < 2500; i += 7) Remove(f, i);
  LockFile(f);  // several changes under one lock, and rewrites
  for (int i = 1; i < 2500; i += 11) {
    std::vector<uint8_t> r = Record(i);
    RewriteRecord(f, refs_[i], r.data());
  }
  UnlockFile(f);
  LockFile(f);  // a lock with no change at all
  UnlockFile(f);
  for (int i = 0; i < 2500; i += 14) Insert(f, i, i + 1);  // into the freed slots and pages
  ASSERT_TRUE(EngineOk());
  EXPECT_EQ(Images(), "590236:1b2c5850a80126cd 240996:c75006576b7e037b 7:9e5b322e01c5efbc");
  CloseKeyedFile(f);
  EXPECT_EQ(Images(), "590236:1b2c5850a80126cd 240996:c75006576b7e037b 7:9e5b322e01c5efbc");
  OpenKeyedFile(f, "PARTS");
  ASSERT_TRUE(EngineOk());
  Insert(f, 2500, 3000);
  for (int i = 2500; i < 3000; i += 3) Remove(f, i);
  CloseKeyedFile(f);
  ASSERT_TRUE(EngineOk());
  EXPECT_EQ(Images(), "590236:1b2c5850a80126cd 245224:66ae566c4b3b8796 7:9e5b322e01c5efbc");
}

}  // namespace
}  // namespace stockhand
