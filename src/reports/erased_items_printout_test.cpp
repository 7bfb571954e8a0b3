/*
 * Runs the erased-parts listing end to end on a real file in the fixture's directory, with a fake
 * printer and a virtual clock. Tests put encoded records in the file, queue or schedule the keys,
 * make the call, then compare the paper, the screen and the bytes left on disk. The keys have to
 * be arranged before the call, as the listing runs to its end inside it. Two test doubles act from
 * within a run: a printer that appends a part during a write, and a keyboard that tries the file's
 * lock whenever a key is taken.
 */
#include "reports/erased_items_printout.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>

#include "reports/reports_fixture.h"

namespace stockhand::testing {
namespace {

class ErasedItemsPrintoutTest : public ReportsFixture {
 protected:
  std::string Path() const { return dir_.Path("Deleted.dat"); }
  // The path is explicit so that a test can write to a link's target or to another spelling of the
  // name.
  void Append(const PartRecord& part, const std::string& path) {
    PartBytes bytes = EncodePartRecord(part);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // The record is live unless free_link is nonzero. A default argument cannot call Path(), so an
  // empty path stands for it.
  void Append(std::string number, uint32_t free_link = 0, std::string path = {}) {
    PartRecord p;
    p.FreeLink = free_link;
    p.PartNumber = MakeKey(number, kPartNumberKeyWidth);
    p.Description = "ERASED " + number;
    Append(p, path.empty() ? Path() : path);
  }
  // Raw bytes, so that comparing before and after shows the content unchanged and not just the
  // size.
  std::string FileBytes(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The closing message is shown; one key ends it.
  void Run() {
    Keys("x");
    ErasedItemsPrintout(report_);
  }
};

TEST_F(ErasedItemsPrintoutTest, PrintsEachLiveRecordOnceAndThenEmptiesTheFile) {
  Append("1-A");
  Append("1-GONE", 5);  // not live: skipped, and removed with the rest
  Append("2-B");
  Run();
  std::vector<std::string> lines = PrintedLines();
  // Five heading lines come before the first part, so two live records make 5 + 2 = 7 lines and
  // sit at indexes 5 and 6.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "  INVENTORY PRINT-OUT  ");
  EXPECT_EQ(lines[1], "  Deleted records printout");
  EXPECT_EQ(lines[5].substr(0, 4), "1-A ");
  EXPECT_EQ(lines[6].substr(0, 4), "2-B ");
  EXPECT_EQ(std::filesystem::file_size(Path()), 0u);
  EXPECT_EQ(Text(25, 1, 48), "All deleted items have been sent to the printer.");
  EXPECT_EQ(Attr(25, 1), 142);

  // The file is now empty, so the first read returns 0 bytes and the listing ends before it prints
  // a heading.
  printer_.ClearBytes();
  Run();
  EXPECT_EQ(printer_.bytes(), "");
}

TEST_F(ErasedItemsPrintoutTest, AnOlderStoresDeletedDatIsTheSameFile) {
  Append("1-OLD", 0, dir_.Path("Deleted.Dat"));
  Run();
  ASSERT_EQ(PrintedLines().size(), 6u);
  EXPECT_EQ(std::filesystem::file_size(dir_.Path("Deleted.Dat")), 0u);
  // Had the listing asked for this spelling, its missing-file path would have created the file
  // here.
  EXPECT_FALSE(std::filesystem::exists(Path()));
}

TEST_F(ErasedItemsPrintoutTest, EscLeavesTheFileForTheNextRun) {
  Append("1-A");
  Append("1-B");
  std::string before = FileBytes(Path());
  // Falls inside the 1000 ms delay before printing, so Esc is already waiting at the poll after
  // the first record: 1-A is printed and 1-B is not, giving 5 + 1 lines.
  backend_.PressAt(clock_.NowMs() + 500, CharKey(kKeyEsc));
  Run();
  EXPECT_EQ(PrintedLines().size(), 6u);
  EXPECT_EQ(FileBytes(Path()), before);
  EXPECT_TRUE(Showed("All deleted items have been sent to the printer."));
}

TEST_F(ErasedItemsPrintoutTest, APrinterFaultKeepsTheFileAndSaysTheListIsIncomplete) {
  Append("1-A");
  Append("1-B");
  std::string before = FileBytes(Path());
  // The listing compares the printer's failure count before and after the run; this refusal makes
  // them differ, which keeps the file from being emptied.
  printer_.RefuseWrite(7);  // a write of the heading
  Keys("k");                // the printer message
  Run();
  EXPECT_EQ(FileBytes(Path()), before);
  EXPECT_TRUE(Showed("Printer not responding!!! ... "));
  // The whole message, down to its "Push any key...", fits the row.
  EXPECT_EQ(Text(25, 1, 80), PadRight(kErasedItemsKept, 80));
}

// With no file to open, the listing creates one and returns before reading, and the run still
// counts as complete.
TEST_F(ErasedItemsPrintoutTest, AMissingFileIsCreatedEmptyAndTheMessageStillShows) {
  Run();
  EXPECT_EQ(printer_.bytes(), "");
  EXPECT_TRUE(std::filesystem::exists(Path()));
  EXPECT_EQ(std::filesystem::file_size(Path()), 0u);
  EXPECT_TRUE(Showed("All deleted items have been sent to the printer."));
}

TEST_F(ErasedItemsPrintoutTest, AnEmptyFileThatCannotBeChangedIsNoFailure) {
  // Emptying goes through a writable open that refuses a link, as it refuses a file kept
  // read-only; an empty file needs no emptying.
  const std::string target = dir_.Path("erased.bin");
  std::ofstream(target).close();
  // Opening for reading follows the link. The size and the bytes printed are both 0, so emptying
  // returns before the open with O_NOFOLLOW, which would fail on this link.
  std::filesystem::create_symlink(target, Path());
  Run();
  EXPECT_FALSE(Showed("Unable to"));
  EXPECT_TRUE(Showed("All deleted items have been sent to the printer."));
}

TEST_F(ErasedItemsPrintoutTest, AFileThatCannotBeReadIsReportedAndLeftAsItWas) {
  std::filesystem::create_directory(Path());  // reading a directory fails
  Keys("k");
  // Called without Run's key: a file error returns before the closing message, so the one key
  // queued is for the error message.
  ErasedItemsPrintout(report_);
  // A directory can be opened for reading, so the step named is the read and not the open.
  EXPECT_TRUE(Showed("Unable to read Deleted.dat"));
  EXPECT_TRUE(std::filesystem::is_directory(Path()));
  EXPECT_FALSE(Showed("All deleted items have been sent to the printer."));
}

TEST_F(ErasedItemsPrintoutTest, ACopyCutShortByACrashIsNotPrintedAndGoesWithTheRest) {
  Append("1-A");
  {
    std::ofstream out(Path(), std::ios::binary | std::ios::app);
    // These 100 bytes fall short of a 236-byte record, so nothing is printed from them, yet they
    // count as consumed: 236 + 100 = 336 matches the file size, which lets the file be emptied.
    out << std::string(100, '\0');
  }
  Run();
  EXPECT_EQ(PrintedLines().size(), 6u);
  EXPECT_EQ(std::filesystem::file_size(Path()), 0u);
}

// A printer whose first write comes while another counter erases a part.
class ErasingElsewherePrinter : public FakePrinter {
 public:
  explicit ErasingElsewherePrinter(std::function<void()> erase) : erase_(std::move(erase)) {}
  int Write(std::string_view bytes) override {
    // The exchange clears erase_ before the action is called, so it runs on the first write only.
    if (erase_) std::exchange(erase_, nullptr)();
    return FakePrinter::Write(bytes);
  }

 private:
  std::function<void()> erase_;
};

TEST_F(ErasedItemsPrintoutTest, APartErasedElsewhereWhileTheListRunsIsPrintedBeforeItGoes) {
  Append("1-A");
  // The late record is appended while 1-A is being printed. The listing reads on to the end of the
  // file, so its next read finds it, and the 2 x 236 = 472 bytes consumed equal the size checked
  // before emptying.
  ErasingElsewherePrinter printer([this] { Append("1-LATE"); });
  stream_.Bind(&printer);
  Run();
  ASSERT_NE(printer.bytes().find("1-LATE"), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(Path()), 0u);
}

// A keyboard that, each time a key is taken, tries whether another counter could lock the
// erased-items file as Delete Parts does before it appends.
class LockProbingBackend : public RecordingBackend {
 public:
  LockProbingBackend(VirtualClock& clock, std::string path)
      : RecordingBackend(clock), path_(std::move(path)) {}
  PcKey TakeKey() override {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    // A flock belongs to the open file description, so this second open conflicts with a lock held
    // by the listing even within one process. LOCK_NB turns a held lock into false instead of
    // hanging the test, and the close below releases a lock taken here.
    lockable_.push_back(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0);
    if (fd >= 0) ::close(fd);
    return RecordingBackend::TakeKey();
  }
  // For each key taken: whether the file could be locked just then.
  const std::vector<bool>& lockable() const { return lockable_; }

 private:
  std::string path_;
  std::vector<bool> lockable_;
};

class ErasedItemsLockTest : public ErasedItemsPrintoutTest {
 protected:
  ErasedItemsLockTest() { probe_shell_.stop = [](int, std::string_view) {}; }
  void RunProbed() {
    probe_.Type("xy");
    ErasedItemsPrintout(probe_report_);
  }
  // Members are built in the order declared, and each object below is built from one above it, so
  // the order must stay.
  LockProbingBackend probe_{clock_, Path()};
  Console probe_console_{probe_, clock_};
  Shell probe_shell_{probe_console_};
  ReportContext probe_report_{probe_shell_, stream_, misc_, files_, data_, today_};
};

TEST_F(ErasedItemsLockTest, NoMessageOfTheListWaitsForTheOperatorWithTheFileLocked) {
  struct Case {
    const char* what;
    bool through_link;  // emptying through a link is refused: the failure is reported
    const char* shown;
  } cases[] = {
      {"the closing message", false, "All deleted items have been sent to the printer."},
      {"a failed emptying", true, "Unable to empty Deleted.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Append adds to what is there, so the previous case's file has to go. Removing a link leaves
    // its target, which is therefore removed separately.
    std::filesystem::remove(Path());
    const std::string target = dir_.Path("erased.bin");
    std::filesystem::remove(target);
    Append("1-A", 0, c.through_link ? target : Path());
    if (c.through_link) std::filesystem::create_symlink(target, Path());
    RunProbed();
    EXPECT_TRUE(probe_.Showed(c.shown));
    ASSERT_FALSE(probe_.lockable().empty());
    // The probe serves both cases and its results pile up, so the last entry is the one that
    // belongs to the current case.
    EXPECT_TRUE(probe_.lockable().back());
  }
}

}  // namespace
}  // namespace stockhand::testing
