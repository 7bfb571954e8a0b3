#include "reports/erased_items_printout.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/paths.h"
#include "inventory/records.h"
#include "reports/list_screen.h"
#include "reports/printout_line.h"
#include "shell/messages.h"

namespace stockhand {
namespace {

constexpr uint8_t kClosingMessageAttr = 142;  // blinking yellow
constexpr std::string_view kTitle = "Deleted records printout";

// An open descriptor, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

void ReportFileError(ReportContext& r, const std::string& path, const char* doing, int error) {
  PushAnyKey(r.shell, "Unable to " + std::string(doing) + " " + FileNameOf(path) + ": " +
                          std::strerror(error) + ". It was left as it was. ");
}

// Reads up to one record; returns the bytes read (0 at the end, -1 on an error with errno set).
ssize_t ReadRecordBytes(int fd, PartBytes& bytes) {
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

enum class Outcome { kAllPrinted, kStopped, kFileError };

// Prints every live record of the open file; `consumed` receives the bytes read.
Outcome PrintRecords(ReportContext& r, int fd, const std::string& path, off_t& consumed) {
  ListingPage page;
  consumed = 0;
  for (;;) {
    PartBytes bytes{};
    ssize_t n = ReadRecordBytes(fd, bytes);
    if (n < 0) {
      ReportFileError(r, path, "read", errno);
      return Outcome::kFileError;
    }
    if (n == 0) return Outcome::kAllPrinted;
    if (n < kPartRecordSize) {
      // A copy cut short by a crash while it was appended: that part was never erased (the
      // erasure waits for its copy), so there is nothing here to print.
      consumed += n;
      return Outcome::kAllPrinted;
    }
    consumed += n;
    PartRecord part = DecodePartRecord(bytes.data());
    if (part.FreeLink == 0)
      PrintoutLine(r.shell, r.printer, r.misc, part, page, 0, kTitle);
    if (EscWaiting(r.shell)) return Outcome::kStopped;
  }
}

// Under the lock: empties the file when it holds only what was printed. Returns 0, or the
// error number with `doing` naming the step that failed.
int EmptyLocked(int fd, const std::string& path, off_t printed, const char*& doing) {
  struct stat st {};
  doing = "examine";
  if (::fstat(fd, &st) != 0) return errno;
  if (st.st_size != printed) return 0;  // erased elsewhere meanwhile: kept for the next run
  if (printed == 0) return 0;  // already empty: nothing to change, also in a file kept read-only
  // The list was read through a descriptor that need not allow writing (a file the operator
  // may read but not change still prints); the emptying opens the same file for writing.
  doing = "empty";
  Fd writable(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat wst {};
  if (!writable.ok() || ::fstat(writable.get(), &wst) != 0) return errno;
  if (wst.st_dev != st.st_dev || wst.st_ino != st.st_ino) return 0;  // replaced meanwhile
  if (::ftruncate(writable.get(), 0) != 0 || ::fsync(writable.get()) != 0) return errno;
  return 0;
}

// Empties the file when it holds only what was printed; false (reported) when it could not.
// The lock is given up before any message waits for the operator, so that a part erased at
// another counter is never held up by a screen nobody answers.
bool EmptyFile(ReportContext& r, int fd, const std::string& path, off_t printed) {
  if (::flock(fd, LOCK_EX) != 0) {
    ReportFileError(r, path, "lock", errno);
    return false;
  }
  const char* doing = "";
  const int error = EmptyLocked(fd, path, printed, doing);
  (void)::flock(fd, LOCK_UN);
  if (error == 0) return true;
  ReportFileError(r, path, doing, error);
  return false;
}

// Prints the file and, when every record went to the printer, empties it. False when a file
// error was reported (the closing message is then left out); `complete` tells whether the
// printer took every line. The file is closed before the closing message, as it is read.
bool PrintAndEmpty(ReportContext& r, const std::string& path, bool& complete) {
  complete = true;
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.ok() && errno != ENOENT) {
    ReportFileError(r, path, "open", errno);
    return false;
  }
  if (!file.ok()) {
    Fd created(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!created.ok() && errno != EEXIST) {
      ReportFileError(r, path, "create", errno);
      return false;
    }
    return true;
  }
  int64_t failures_before = r.printer.failures();
  off_t printed = 0;
  Outcome outcome = PrintRecords(r, file.get(), path, printed);
  if (outcome == Outcome::kFileError) return false;
  complete = r.printer.failures() == failures_before;
  return outcome != Outcome::kAllPrinted || !complete || EmptyFile(r, file.get(), path, printed);
}

}  // namespace

void ErasedItemsPrintout(ReportContext& r) {
  ShowPrintingBanner(r.shell, "Printing",
                     " Deleted Records List.   Push the `Esc` key to stop print and exit.");
  r.shell.console.Delay(1000);
  bool complete = true;
  if (!PrintAndEmpty(r, r.data.DeletedItemsFile(), complete)) return;
  Console& c = r.shell.console;
  c.GotoXY(1, 12);
  c.ClearToEndOfRow();
  ShowBottomLine(r.shell, complete ? kErasedItemsDone : kErasedItemsKept, 3, kClosingMessageAttr);
  (void)c.ReadPcKey();
  FlushKeyboard(r.shell);
}

}  // namespace stockhand
