#include "inventory/inventory_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "inventory/records.h"
#include "inventory/scripted_dialog.h"
#include "inventory/test_support.h"
#include "isam/engine.h"
#include "isam/file_io.h"
#include "isam/integrity.h"
#include "isam/power_loss_fs.h"
#include "isam/status.h"
#include "shell/test_dir.h"

namespace stockhand {
namespace {

namespace fs = std::filesystem;
using namespace stockhand::testing;

// A scripted dialog whose LockWithRetry takes the engine's lock.
ScriptedDialog LockingDialog() {
  ScriptedDialog d;
  d.lock = LockFile;
  return d;
}

const std::string kAskParts = "ask: Parts file does not exist. Create new one? -Y/N";
const std::string kAskReorder = "ask: Reorder file does not exist. Create new one? -Y/N";

class InventoryFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineForTest();
    EngineStartWithBudget(64 * kPageBufferBytes);
    ASSERT_TRUE(EngineOk());
  }
  void TearDown() override { ResetEngineForTest(); }

  std::string FilePath(const char* name, const char* ext) const {
    return dir.Path(std::string(name) + "." + ext);
  }
  // Starts a clean engine, creates both files in `path` through the two Y answers and closes
  // them again.
  void CreateBothIn(const std::string& path) {
    ResetEngineForTest();
    EngineStartWithBudget(64 * kPageBufferBytes);
    files = {};
    ScriptedDialog d = LockingDialog();
    d.answers = {true, true};
    ASSERT_TRUE(OpenInventoryFiles(d, files, DataDirectory(path)));
    CloseBoth();
  }
  void CreateBoth() { CreateBothIn(dir.path()); }
  void CloseBoth() {
    CloseKeyedFile(files.parts);
    CloseKeyedFile(files.reorder);
  }

  TestDir dir;
  InventoryFiles files;
};

std::vector<std::pair<std::string, int32_t>> AllKeys(KeyedFile* file, int key) {
  std::vector<std::pair<std::string, int32_t>> out;
  RewindIndex(file, key);
  for (;;) {
    int32_t ref = 0;
    std::string k;
    KeyAfter(file, key, ref, k);
    if (!EngineOk()) break;
    out.emplace_back(k, ref);
  }
  return out;
}

TEST_F(InventoryFilesTest, EmptyDirectoryAndTwoYesAnswersCreateSeededPartsAndEmptyReorder) {
  ScriptedDialog d = LockingDialog();
  d.answers = {true, true};
  ASSERT_TRUE(OpenInventoryFiles(d, files, DataDirectory(dir.path())));
  EXPECT_EQ(d.said, (std::vector<std::string>{kAskParts, kAskReorder}));
  ASSERT_NE(files.parts, nullptr);
  ASSERT_NE(files.reorder, nullptr);

  // Key 1: "1-" .. "9-" padded to 20; each names a record with exactly the system bytes.
  auto by_number = AllKeys(files.parts, kPartNumberKey);
  ASSERT_EQ(by_number.size(), 9u);
  for (int i = 1; i <= 9; ++i) {
    const auto& [key, ref] = by_number[i - 1];
    EXPECT_EQ(key, std::to_string(i) + "-" + std::string(18, ' '));
    std::vector<uint8_t> want(236, 0);
    PutText(want, 5, std::to_string(i) + "-");
    PutText(want, 37, "DO NOT DELETE ME. SYSTEM DATA.");
    std::vector<uint8_t> got(236, 0xEE);
    ReadRecord(files.parts, ref, got.data());
    ASSERT_TRUE(EngineOk());
    EXPECT_EQ(got, want) << "record of " << key;
  }
  // Key 2: nine equal entries, one per system record.
  auto by_description = AllKeys(files.parts, kDescriptionKey);
  ASSERT_EQ(by_description.size(), 9u);
  for (const auto& [key, ref] : by_description) EXPECT_EQ(key, "DO NOT DELETE ME. SYSTEM DATA.");
  EXPECT_EQ(RecordSlotCount(files.parts), 10);

  EXPECT_EQ(RecordLength(files.reorder), 60);
  EXPECT_EQ(KeyCount(files.reorder), 1);
  EXPECT_EQ(KeyLength(files.reorder, 1), 20);
  EXPECT_EQ(EntryCount(files.reorder, 1), 0);
  EXPECT_EQ(RecordSlotCount(files.reorder), 1);
  bool refind = false;
  GetRefind(files.parts, kPartNumberKey, refind);
  EXPECT_TRUE(refind);
}

TEST_F(InventoryFilesTest, ExistingFilesOpenWithoutAQuestion) {
  CreateBoth();
  ScriptedDialog d = LockingDialog();
  ASSERT_TRUE(OpenInventoryFiles(d, files, DataDirectory(dir.path())));
  EXPECT_TRUE(d.said.empty());
  EXPECT_EQ(EntryCount(files.parts, kPartNumberKey), 9);
  EXPECT_EQ(KeyLength(files.parts, kDescriptionKey), 30);
  EXPECT_EQ(RecordLength(files.parts), 236);
}

TEST_F(InventoryFilesTest, AnsweringNoCreatesNothingFurther) {
  {
    ScriptedDialog d = LockingDialog();
    d.answers = {false};
    EXPECT_FALSE(OpenInventoryFiles(d, files, DataDirectory(dir.path())));
    EXPECT_EQ(d.said, (std::vector<std::string>{kAskParts}));
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
  {
    ScriptedDialog d = LockingDialog();
    d.answers = {true, false};
    EXPECT_FALSE(OpenInventoryFiles(d, files, DataDirectory(dir.path())));
    EXPECT_EQ(d.said, (std::vector<std::string>{kAskParts, kAskReorder}));
    EXPECT_TRUE(fs::exists(FilePath("PARTS", "DAT")));
    EXPECT_FALSE(fs::exists(FilePath("REORDER", "DAT")));
  }
}

// The line above every "rebuild" message: the command that rebuilds the file.
std::string RebuildHintSaid(const std::string& name) {
  return "line 2/12: To rebuild them: stockhand-db rebuild " + name + "  (see man stockhand-db)";
}

// Sets the update-in-progress byte of a data file, as a station that stopped mid-update leaves it.
// As a program without the journal leaves the files when it stops in the middle of an update.
void MarkInProgress(const std::string& dat) {
  std::vector<uint8_t> bytes = ReadBytes(dat);
  ASSERT_GT(bytes.size(), 20u);
  bytes[20] = 1;
  WriteBytes(dat, bytes);
  std::filesystem::remove(dat.substr(0, dat.size() - 3) + "JNL");
}

TEST_F(InventoryFilesTest, FileMarkedInProgressIsReportedDefectiveAndLeftAlone) {
  struct Case {
    const char* name;
    std::string message;
  } cases[] = {
      {"PARTS", "key: Inventory parts files defective. Should be rebuilt! Aborting."},
      {"REORDER", "key: Reorder files defective. Should be rebuilt! Aborting."},
  };
  for (const Case& c : cases) {
    TestDir fresh;
    CreateBothIn(fresh.path());
    std::string dat = fresh.Path(std::string(c.name) + ".DAT");
    MarkInProgress(dat);
    std::vector<uint8_t> before = ReadBytes(dat);

    ScriptedDialog d = LockingDialog();
    EXPECT_FALSE(OpenInventoryFiles(d, files, DataDirectory(fresh.path())));
    EXPECT_EQ(d.said, (std::vector<std::string>{RebuildHintSaid(c.name), c.message})) << c.name;
    EXPECT_EQ(ReadBytes(dat), before) << c.name;
    ResetEngineForTest();
  }
}

// Damaged headers are reported with the engine's code and never crash; the files stay as found.
TEST_F(InventoryFilesTest, DamagedHeadersGiveDataErrorWithTheEnginesCode) {
  struct Damage {
    const char* what;
    const char* ext;
    void (*apply)(std::vector<uint8_t>&);
  } damages[] = {
      {"index header all 0xFF", "IX",
       [](std::vector<uint8_t>& b) {
         std::fill_n(b.begin(), std::min<size_t>(b.size(), 512), 0xFF);
       }},
      {"index header all zero", "IX",
       [](std::vector<uint8_t>& b) {
         std::fill_n(b.begin(), std::min<size_t>(b.size(), 512), 0x00);
       }},
      {"index header pattern", "IX",
       [](std::vector<uint8_t>& b) {
         for (size_t i = 0; i < b.size() && i < 512; ++i) b[i] = static_cast<uint8_t>(i * 37 + 11);
       }},
      {"index cut short", "IX", [](std::vector<uint8_t>& b) { b.resize(3); }},
      {"data file cut short", "DAT", [](std::vector<uint8_t>& b) { b.resize(10); }},
      {"data header key count wrong", "DAT", [](std::vector<uint8_t>& b) { b[16] = 0x7F; }},
  };
  for (const char* name : {"PARTS", "REORDER"}) {
    for (const Damage& damage : damages) {
      TestDir fresh;
      CreateBothIn(fresh.path());
      std::string path = fresh.Path(std::string(name) + "." + damage.ext);
      std::vector<uint8_t> bytes = ReadBytes(path);
      ASSERT_FALSE(bytes.empty());
      damage.apply(bytes);
      WriteBytes(path, bytes);

      ScriptedDialog d = LockingDialog();
      EXPECT_FALSE(OpenInventoryFiles(d, files, DataDirectory(fresh.path())));
      ASSERT_EQ(d.said.size(), 2u) << name << ": " << damage.what;
      EXPECT_EQ(d.said[0], RebuildHintSaid(name));
      int code = d.codes_when_said[1];
      EXPECT_NE(code, 0) << name << ": " << damage.what;
      EXPECT_NE(code, kIsamFileNotFound) << name << ": " << damage.what;
      EXPECT_EQ(d.said[1], "key: Data error (" + std::string(name) + ")" + std::to_string(code) +
                               ". Rebuild it. Aborting.")
          << damage.what;
      EXPECT_EQ(ReadBytes(path), bytes) << name << ": " << damage.what;
      ResetEngineForTest();
    }
  }
}

// A keyed file of another shape under the name of PARTS or REORDER opens without complaint from
// the engine; reading its records into a part or reorder record would overrun the record. It is
// refused as a damaged header, and left as it was found.
TEST_F(InventoryFilesTest, FileOfAnotherShapeIsRefusedAsDamaged) {
  struct Case {
    const char* what;
    const char* name;  // the file put in place of the right one
    int32_t record_length;
    std::initializer_list<KeySpec> keys;
  } cases[] = {
      {"longer parts records", "PARTS", 400, {{20, false}, {30, true}}},
      {"shorter parts records", "PARTS", 60, {{20, false}, {30, true}}},
      {"a reorder file as parts", "PARTS", 60, {{20, false}}},
      {"parts without a description index", "PARTS", 236, {{20, false}}},
      {"parts with a 30-character number key", "PARTS", 236, {{30, false}, {30, true}}},
      {"parts with a third index", "PARTS", 236, {{20, false}, {30, true}, {10, true}}},
      {"a parts file as reorder", "REORDER", 236, {{20, false}, {30, true}}},
      {"longer reorder records", "REORDER", 61, {{20, false}}},
      {"reorder with a 10-character key", "REORDER", 60, {{10, false}}},
  };
  for (const Case& c : cases) {
    TestDir fresh;
    CreateBothIn(fresh.path());
    KeyedFile* other = nullptr;
    CreateKeyedFile(other, fresh.Path(c.name), c.record_length, static_cast<int16_t>(c.keys.size()),
                    MakeKeyTable(c.keys));
    ASSERT_TRUE(EngineOk()) << c.what;
    CloseKeyedFile(other);
    std::vector<std::vector<uint8_t>> before;
    for (const char* ext : {"DAT", "IX", "DIA"})
      before.push_back(ReadBytes(fresh.Path(std::string(c.name) + "." + ext)));

    ScriptedDialog d = LockingDialog();
    EXPECT_FALSE(OpenInventoryFiles(d, files, DataDirectory(fresh.path()))) << c.what;
    EXPECT_EQ(d.said, (std::vector<std::string>{RebuildHintSaid(c.name),
                                                "key: Data error (" + std::string(c.name) +
                                                    ")10190. Rebuild it. Aborting."}))
        << c.what;
    EXPECT_EQ(files.parts == nullptr, std::string(c.name) == "PARTS") << c.what;
    EXPECT_EQ(files.reorder, nullptr) << c.what;
    int i = 0;
    for (const char* ext : {"DAT", "IX", "DIA"})
      EXPECT_EQ(ReadBytes(fresh.Path(std::string(c.name) + "." + ext)), before[i++])
          << c.what << " " << ext;
    ResetEngineForTest();
    files = {};
  }
}

// The record length in the header of PARTS.DAT damaged to another plausible value.
TEST_F(InventoryFilesTest, DamagedRecordLengthInTheDataHeaderIsRefused) {
  for (uint8_t length : {237, 235, 0xFF}) {
    TestDir fresh;
    CreateBothIn(fresh.path());
    std::string dat = fresh.Path("PARTS.DAT");
    std::vector<uint8_t> bytes = ReadBytes(dat);
    ASSERT_EQ(bytes[12], 236);
    bytes[12] = length;
    WriteBytes(dat, bytes);
    ScriptedDialog d = LockingDialog();
    EXPECT_FALSE(OpenInventoryFiles(d, files, DataDirectory(fresh.path()))) << int(length);
    EXPECT_EQ(d.said,
              (std::vector<std::string>{RebuildHintSaid("PARTS"),
                                        "key: Data error (PARTS)10190. Rebuild it. Aborting."}));
    EXPECT_EQ(ReadBytes(dat), bytes);
    ResetEngineForTest();
    files = {};
  }
}

// Real files, except that once armed every write to a file whose path contains `target` fails.
class FailWritesTo : public WatchedFileSystem {
 public:
  explicit FailWritesTo(std::string target) : target_(std::move(target)) {}
  bool armed = false;

  bool Watched(const std::string& path) override { return path.find(target_) != std::string::npos; }
  int BeforeWrite() override { return armed ? EIO : 0; }
  int BeforeTruncate() override { return armed ? EIO : 0; }

 private:
  std::string target_;
};

// A change left unwritten on one file whose writes then fail: that file's close is reported, the
// other file still closes, and the engine still stops.
TEST_F(InventoryFilesTest, FailedCloseIsReportedAndTheShutDownGoesOn) {
  struct Case {
    const char* failing;
    std::vector<std::string> said;
  } cases[] = {
      {"PARTS", {"key: ERROR ERROR--> PARTS Data may be corrupt."}},
      {"REORDER", {"key: ERROR ERROR--> REORDER Data may be corrupt."}},
  };
  for (const Case& c : cases) {
    TestDir fresh;
    CreateBothIn(fresh.path());
    FailWritesTo faulty(c.failing);
    SetEngineFileSystem(&faulty);
    ScriptedDialog d = LockingDialog();
    ASSERT_TRUE(OpenInventoryFiles(d, files, DataDirectory(fresh.path())));
    KeyedFile* changed = std::string(c.failing) == "PARTS" ? files.parts : files.reorder;
    LockFile(changed);
    std::vector<uint8_t> record(static_cast<size_t>(RecordLength(changed)), 0);
    int32_t ref = 0;
    InsertRecord(changed, ref, record.data());
    ASSERT_TRUE(EngineOk());
    faulty.armed = true;
    CloseInventoryFiles(d, files);
    EXPECT_EQ(d.said, c.said);
    EXPECT_EQ(files.parts, nullptr);
    EXPECT_EQ(files.reorder, nullptr);
    EXPECT_EQ(PageBufferCount(), 0);
    ResetEngineForTest();
  }
}

// The operator says Y but the new file cannot be made (a directory holds the name of its index
// file): the open fails with no message of its own (the caller's abort message follows).
TEST_F(InventoryFilesTest, CreationThatFailsEndsTheOpenWithoutAMessage) {
  struct Case {
    const char* failing;
    std::vector<std::string> said;
  } cases[] = {
      {"PARTS", {kAskParts}},
      {"REORDER", {kAskParts, kAskReorder}},
  };
  for (const Case& c : cases) {
    TestDir fresh;
    fs::create_directory(fresh.Path(std::string(c.failing) + ".IX"));
    ResetEngineForTest();
    EngineStartWithBudget(64 * kPageBufferBytes);
    files = {};
    ScriptedDialog d = LockingDialog();
    d.answers = {true, true};
    EXPECT_FALSE(OpenInventoryFiles(d, files, DataDirectory(fresh.path()))) << c.failing;
    EXPECT_EQ(d.said, c.said) << c.failing;
    EXPECT_EQ(files.reorder, nullptr) << c.failing;
    EXPECT_EQ(files.parts != nullptr, std::string(c.failing) == "REORDER") << c.failing;
    EXPECT_TRUE(fs::is_directory(fresh.Path(std::string(c.failing) + ".IX"))) << c.failing;
    // No half-made data file: the next start asks again.
    EXPECT_FALSE(fs::exists(fresh.Path(std::string(c.failing) + ".DAT"))) << c.failing;
  }
}

// A first start (Y twice) cut by a power loss at every change it makes to the disk: whatever the
// disk kept, the next start (Y again where it asks) opens both files, and PARTS holds its nine
// system records: a file is there whole or not at all, never half made and never refused.
TEST_F(InventoryFilesTest, FirstStartCutAnywhereLeavesNoFileOrAWholeOne) {
  std::mt19937 random(20261220u);
  const DataDirectory data("D");
  long cuts = 0;
  for (long n = 1;; ++n) {
    PowerLossFileSystem disk;  // empty
    ResetEngineForTest();
    SetEngineFileSystem(&disk);
    EngineStartWithBudget(64 * kPageBufferBytes);
    disk.CutAt(n);
    files = {};
    ScriptedDialog first = LockingDialog();
    first.answers = {true, true};
    bool opened = OpenInventoryFiles(first, files, data);
    bool cut = disk.cut();
    ResetEngineForTest();
    if (!cut) {
      EXPECT_TRUE(opened);
      break;
    }
    ++cuts;
    const char* images = std::getenv("STOCKHAND_POWER_IMAGES");  // the soak takes many
    for (int i = 0; i < (images ? std::atoi(images) : 4); ++i) {
      MemoryFileSystem image;
      disk.Image(random, &image);
      ResetEngineForTest();
      SetEngineFileSystem(&image);
      EngineStartWithBudget(64 * kPageBufferBytes);
      files = {};
      ScriptedDialog next = LockingDialog();
      next.answers = {true, true};
      ASSERT_TRUE(OpenInventoryFiles(next, files, data))
          << "cut at change " << n << ": " << (next.said.empty() ? "" : next.said.back());
      EXPECT_EQ(EntryCount(files.parts, kPartNumberKey), kSystemRecordCount) << n;
      EXPECT_EQ(EntryCount(files.parts, kDescriptionKey), kSystemRecordCount) << n;
      CloseBoth();
      for (const std::string& name : {data.PartsFile(), data.ReorderFile()}) {
        IntegrityReport report = CheckKeyedFile(name, &image);
        EXPECT_TRUE(report.sound()) << n << " " << name << ": " << report.problems.front();
      }
    }
    ASSERT_LT(n, 10000);
  }
  EXPECT_GT(cuts, 20);
}

TEST_F(InventoryFilesTest, CleanCloseSaysNothingAndStopsTheEngine) {
  CreateBoth();
  ScriptedDialog d = LockingDialog();
  ASSERT_TRUE(OpenInventoryFiles(d, files, DataDirectory(dir.path())));
  CloseInventoryFiles(d, files);
  EXPECT_TRUE(d.said.empty());
  EXPECT_EQ(files.parts, nullptr);
  EXPECT_EQ(files.reorder, nullptr);
  EXPECT_EQ(PageBufferCount(), 0);
}

TEST_F(InventoryFilesTest, SeedingWithoutTheLockEndsTheProgramAfterItsMessage) {
  ScriptedDialog d = LockingDialog();
  d.answers = {true};
  d.grant_lock = false;
  EXPECT_FALSE(OpenInventoryFiles(d, files, DataDirectory(dir.path())));
  EXPECT_EQ(d.said,
            (std::vector<std::string>{
                kAskParts, "key: Unable to Initialize correctly, call KVX!! 88-999 ", "end"}));
}

TEST_F(InventoryFilesTest, SystemRecordThatCannotBeAddedStopsTheProgram) {
  CreateBoth();
  ScriptedDialog d = LockingDialog();
  ASSERT_TRUE(OpenInventoryFiles(d, files, DataDirectory(dir.path())));
  // The keys "1-" .. are there already: the first key insertion is refused.
  EXPECT_FALSE(SeedPartsFile(d, files.parts));
  EXPECT_EQ(d.said, (std::vector<std::string>{"stop: Error adding initial record data 990-00"}));
}

// Opens both files in `path` in a child process that may not write what is read-only (as an
// ordinary user: root is let through permissions, so there the child drops to "nobody"), and
// returns what its dialog said, one line each.
std::string SaidOpeningAsOrdinaryUser(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    if (access(path.c_str(), R_OK | W_OK | X_OK) != 0) {
      if (write(fds[1], "unreachable\n", 12) < 0) _exit(3);
      _exit(0);
    }
    ResetEngineForTest();
    EngineStartWithBudget(64 * kPageBufferBytes);
    ScriptedDialog d;
    InventoryFiles files;
    const bool opened = OpenInventoryFiles(d, files, DataDirectory(path));
    std::string said = opened ? "opened\n" : "";
    for (const std::string& line : d.said) said += line + "\n";
    if (write(fds[1], said.data(), said.size()) < 0) _exit(3);
    _exit(0);
  }
  close(fds[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return said;
}

// Sound files the program may not change are named as such, not called damaged: before, a
// read-only PARTS said "Data error (PARTS)10355. Rebuild it. Aborting." and sent the store to a
// rebuild it did not need.
TEST_F(InventoryFilesTest, ReadOnlyFilesAreNamedInsteadOfCalledDamaged) {
  struct Case {
    std::vector<std::string> read_only;
    std::string said;
  };
  const Case cases[] = {
      {{"PARTS.DAT", "PARTS.IX", "PARTS.DIA"},
       "line 2/12: Not writable: PARTS.DAT PARTS.IX PARTS.DIA\n"
       "key: PARTS files cannot be written (read-only). Aborting.\n"},
      {{"REORDER.IX"},
       "line 2/12: Not writable: REORDER.IX\n"
       "key: REORDER files cannot be written (read-only). Aborting.\n"},
      {{}, "opened\n"},
  };
  for (const Case& c : cases) {
    TestDir store;
    CreateBothIn(store.path());
    ResetEngineForTest();
    ASSERT_EQ(chmod(store.path().c_str(), 0777), 0);  // the child may write the folder
    std::vector<std::vector<uint8_t>> before;
    for (const std::string& name : c.read_only) {
      ASSERT_EQ(chmod(store.Path(name).c_str(), 0444), 0);
      before.push_back(ReadBytes(store.Path(name)));
    }
    for (const fs::directory_entry& e : fs::directory_iterator(store.path())) {
      if (std::find(c.read_only.begin(), c.read_only.end(), e.path().filename().string()) ==
          c.read_only.end()) {
        ASSERT_EQ(chmod(e.path().c_str(), 0666), 0);
      }
    }
    const std::string said = SaidOpeningAsOrdinaryUser(store.path());
    if (said == "unreachable\n")
      GTEST_SKIP() << "the test folder is out of an ordinary user's reach";
    EXPECT_EQ(said, c.said);
    for (size_t i = 0; i < c.read_only.size(); ++i) {
      EXPECT_EQ(ReadBytes(store.Path(c.read_only[i])), before[i]) << c.read_only[i];
    }
  }
}

TEST(StartEngine, FailureStopsWithTheCodeAndLocation310) {
  ResetEngineForTest();
  setenv("STOCKHAND_CACHE_MB", "0", 1);
  ScriptedDialog d = LockingDialog();
  EXPECT_FALSE(StartEngine(d));
  unsetenv("STOCKHAND_CACHE_MB");
  EXPECT_EQ(d.said, (std::vector<std::string>{"stop: ISAM error 10000  at location 310"}));
  ResetEngineForTest();
}

TEST(StartEngine, StartsTheEngineWithPageBuffers) {
  ResetEngineForTest();
  ScriptedDialog d = LockingDialog();
  EXPECT_TRUE(StartEngine(d));
  EXPECT_TRUE(d.said.empty());
  EXPECT_GE(PageBufferCount(), 8);
  ResetEngineForTest();
}

}  // namespace
}  // namespace stockhand
