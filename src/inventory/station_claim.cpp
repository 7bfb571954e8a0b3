/*
 * Turns two environment settings into a claim on a data folder, with byte locks on the station
 * file recording who is running. A setting that cannot be read is kept as a problem, which the
 * claim later hands back as its refusal. A claim takes the store lock first and then, for a shared
 * store, a station number; it keeps the descriptor open because the locks last only as long as it
 * does. The opening lock is a shorter one on the same descriptor, so it has an effect only after a
 * claim.
 */
#include "inventory/station_claim.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>


namespace stockhand {
namespace {

constexpr off_t kStoreLockByte = 0;
constexpr off_t kOpeningLockByte = 1;

// Numbers start at 1, so station 1 locks byte 2 and station 50 byte 51, clear of the store and
// opening bytes.
off_t NumberByte(int number) {
  return 1 + number;
}

enum class LockResult { kTaken, kHeld, kFailed };

// One byte of the station file, shared (F_RDLCK) or exclusive (F_WRLCK); `wait` blocks until
// the holder lets go.
LockResult LockByte(int fd, short type, off_t at, bool wait, int* error) {
  // The braces zero every field, and l_pid must be 0 for open-file-description locks or fcntl
  // fails with EINVAL.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = at;
  lock.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return LockResult::kTaken;
    if (errno == EINTR) continue;  // a signal that does not end the program (a resize)
    // Either errno can mean a conflicting lock. `error` is written only for kFailed, so callers
    // read it in that case alone.
    if (!wait && (errno == EAGAIN || errno == EACCES)) return LockResult::kHeld;
    *error = errno;
    return LockResult::kFailed;
  }
}

std::string LockFailure(int error) {
  return std::string("The station file ") + kStationFileName +
         " in the data folder cannot be locked (" + std::strerror(error) +
         "). This copy will not start.";
}

std::string Lowered(const char* text) {
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Yes or no; nullopt for any other text.
std::optional<bool> YesOrNo(const char* text) {
  std::string s = Lowered(text);
  for (const char* yes : {"1", "y", "yes", "true", "on"})
    if (s == yes) return true;
  for (const char* no : {"", "0", "n", "no", "false", "off"})
    if (s == no) return false;
  return std::nullopt;
}

// A whole number 1..50 without sign, blanks or anything after it; 0 otherwise.
int StationNumberOf(const char* text) {
  // The length limit also keeps n from overflowing. "12" gives 1, then 1 * 10 + 2 = 12; "07" is
  // accepted as 7; "00" and "51" both come out as 0.
  if (*text == '\0' || std::strlen(text) > 2) return 0;
  int n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    n = n * 10 + (*p - '0');
  }
  return n <= kMaxStations ? n : 0;
}

// The store lock: exclusive for a single counter, shared for a station of a shared store.
// "" when taken, otherwise why this copy will not start.
std::string TakeStoreLock(int fd, bool single_counter) {
  int error = 0;
  switch (LockByte(fd, single_counter ? F_WRLCK : F_RDLCK, kStoreLockByte, false, &error)) {
    case LockResult::kTaken:
      return "";
    case LockResult::kHeld:
      // Shared locks coexist, so a shared request can only be held off by a single counter and the
      // text can name it. An exclusive request is held off by either kind, so its text says just
      // another copy.
      return single_counter
                 ? "Another copy of Stockhand is using this data folder. With "
                   "STOCKHAND_SINGLE_COUNTER set, only one copy may run on it: this one will not "
                   "start."
                 : "Stockhand is running on this data folder as the only counter "
                   "(STOCKHAND_SINGLE_COUNTER). This copy will not start beside it.";
    case LockResult::kFailed:
      break;
  }
  return LockFailure(error);
}

}  // namespace

StationSettings StationSettingsFromEnvironment() {
  StationSettings settings;
  if (const char* single = std::getenv("STOCKHAND_SINGLE_COUNTER")) {
    std::optional<bool> value = YesOrNo(single);
    if (value)
      settings.single_counter = *value;
    else
      settings.problem = std::string("STOCKHAND_SINGLE_COUNTER must be 1 or 0, not \"") + single +
                         "\". Stockhand will not start.";
  }
  if (const char* number = std::getenv("STOCKHAND_STATION"); number && *number) {
    settings.forced_number = StationNumberOf(number);
    // The first problem is kept, so a bad single-counter setting is the one reported when both are
    // bad. The number is checked for a single counter too.
    if (settings.forced_number == 0 && settings.problem.empty())
      settings.problem = std::string(
                             "STOCKHAND_STATION must be a station number from 1 to 50, "
                             "not \"") +
                         number + "\". Stockhand will not start.";
  }
  return settings;
}

bool Station::Claim(const DataDirectory& data, const StationSettings& settings,
                    std::string* refusal) {
  // An earlier claim has to go first: its locks sit on another descriptor and would conflict with
  // the new ones even within this object.
  Release();
  if (!settings.problem.empty()) {
    *refusal = settings.problem;
    return false;
  }
  const std::string path = data.StationFile();
  // Exclusive locks need a descriptor open for writing and shared ones need reading, hence O_RDWR.
  // O_CLOEXEC keeps a program started from this one from inheriting the descriptor and holding the
  // locks on.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    *refusal = std::string("The station file ") + kStationFileName +
               " cannot be opened in the data folder (" + std::strerror(errno) +
               "). This copy will not start.";
    return false;
  }
  // Any way out below closes fd, which gives back every lock taken on it.
  auto refuse = [&](std::string text) {
    close(fd);
    *refusal = std::move(text);
    return false;
  };
  if (std::string why = TakeStoreLock(fd, settings.single_counter); !why.empty())
    return refuse(std::move(why));
  if (settings.single_counter) {
    // Leaving driver_ empty while fd_ is set is what marks a single counter; any forced number is
    // ignored here.
    fd_ = fd;
    return true;
  }
  int error = 0;
  // A forced number narrows the search to that one number, so there is no falling back to another.
  int first = settings.forced_number ? settings.forced_number : 1;
  int last = settings.forced_number ? settings.forced_number : kMaxStations;
  for (int number = first; number <= last; ++number) {
    // Trying the lock is also what takes it, so two copies starting together cannot get the same
    // number. With 1 and 2 held, the loop ends at 3.
    switch (LockByte(fd, F_WRLCK, NumberByte(number), false, &error)) {
      case LockResult::kTaken:
        fd_ = fd;
        driver_.emplace(number, kMaxStations);
        return true;
      case LockResult::kHeld:
        continue;
      case LockResult::kFailed:
        return refuse(LockFailure(error));
    }
  }
  if (settings.forced_number)
    return refuse("Station " + std::to_string(settings.forced_number) +
                  " (STOCKHAND_STATION) is in use by another counter on this data folder. This "
                  "copy will not start.");
  return refuse("All 50 stations of this data folder are in use. This copy will not start.");
}

// Closing the descriptor frees the store, number and opening locks together. A second call finds
// fd_ at -1 and does nothing.
void Station::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  driver_.reset();
}

bool Station::LockOpening(const std::function<void()>& before_wait, std::string* problem) {
  if (!claimed()) return true;
  int error = 0;
  // Tried without waiting first, so that before_wait runs only when another station holds the lock
  // and before this one blocks.
  LockResult r = LockByte(fd_, F_WRLCK, kOpeningLockByte, false, &error);
  if (r == LockResult::kHeld) {
    if (before_wait) before_wait();
    r = LockByte(fd_, F_WRLCK, kOpeningLockByte, true, &error);
  }
  if (r == LockResult::kTaken) return true;
  *problem = LockFailure(error);
  return false;
}

void Station::UnlockOpening() {
  if (!claimed()) return;
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kOpeningLockByte;
  // Just the one byte: a length of 0 would reach to the end of the file and give up the station
  // number as well.
  lock.l_len = 1;
  (void)fcntl(fd_, F_OFD_SETLK, &lock);
}

}  // namespace stockhand
