// The counter's station: which lock driver the keyed-file engine runs, under which station
// number, and the locks that keep several copies of the program on one data folder apart.
//
// By default the data folder may be shared: every copy runs the engine's byte-range-lock driver
// (PosixLockDriver) with a station number of its own, 1 to 50, claimed at start and given back
// at exit. Only when the setting says this is the only counter does the program run the
// single-station driver (whose locks are always granted), and then a second copy on the same
// folder, in either setting, is refused before it opens or creates anything.
//
// STATION.LCK, beside the data files, is the program's own file. Nothing is ever written into
// it (it stays empty, so there is nothing in it to be damaged); its bytes are only locked, with
// open-file-description locks, which the kernel frees when the holder's descriptor closes,
// whether the program quits or dies:
//   byte 0        the store lock: held shared, for the program's life, by every station of a
//                 shared store; held exclusive, for its life, by a single counter.
//   byte 1        the opening lock: held exclusive while a station opens the store files (and,
//                 on a store's first morning, creates them), so two counters starting together
//                 make one store and never open a store that is half made.
//   byte 1 + k    station k (1..50): held exclusive for the life of the station numbered k.
// A lock past the end of a file is allowed, so the file never needs to grow.
//
// Every station tells the engine the same station count, the maximum, so that every station's
// change area exists in each companion file whichever numbers are in use.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "inventory/data_directory.h"
#include "isam/posix_lock_driver.h"

namespace stockhand {

inline constexpr int kMaxStations = 50;

// The settings of the environment that choose the driver and the number.
struct StationSettings {
  bool single_counter = false;  // STOCKHAND_SINGLE_COUNTER: this is the only counter
  int forced_number = 0;        // STOCKHAND_STATION: this number (1..50); 0 takes the first free
  std::string problem;          // a setting that cannot be read: the program will not start
};

// Reads STOCKHAND_SINGLE_COUNTER (1, y, yes, true, on / 0, n, no, false, off or empty, in any
// case) and STOCKHAND_STATION (a whole number from 1 to 50). The station number is not used by a
// single counter, which is station 0.
StationSettings StationSettingsFromEnvironment();

class Station {
 public:
  Station() = default;
  ~Station() { Release(); }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Takes the store lock and a station number in the data directory's station file.
  // False, with `refusal` saying in one or two sentences why this copy will not start, when the
  // settings cannot be read, the station file cannot be opened or locked, another copy runs as
  // the single counter, this one is to be the single counter beside another copy, the forced
  // number is taken, or all 50 are.
  bool Claim(const DataDirectory& data, const StationSettings& settings, std::string* refusal);
  // Gives the number and the store lock back (the files must be closed first). Nothing when not
  // claimed.
  void Release();

  bool claimed() const { return fd_ >= 0; }
  bool single_counter() const { return claimed() && !driver_; }
  // 1..50 for a station of a shared store; 0 for a single counter or when not claimed.
  int number() const { return driver_ ? driver_->StationNumber() : 0; }
  // The engine's driver for this station; nullptr means the single-station driver.
  StationDriver* driver() { return driver_ ? &*driver_ : nullptr; }

  // Takes the opening lock, waiting while another station holds it; `before_wait` is called
  // once when there is a wait. False (with `problem`) only when the lock cannot be had at all.
  // A station that is not claimed has nothing to wait for.
  bool LockOpening(const std::function<void()>& before_wait, std::string* problem);
  void UnlockOpening();

 private:
  int fd_ = -1;
  std::optional<PosixLockDriver> driver_;
};

}  // namespace stockhand
