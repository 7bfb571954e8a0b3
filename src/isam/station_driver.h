// Station drivers: where the byte-range locks of the companion file N.DIA come from.
//
// Several counters may share one keyed file; they coordinate through region locks on N.DIA (the
// open lock at offset 0, length 1; the all-areas lock over every station's change area; the own
// area during a read-only call). The engine asks the selected driver for each region and keeps
// the protocol itself (attempt counts, codes, marker, change areas). The single-station driver
// grants every lock at once and has station number 0 and station count 0; a driver over POSIX
// open-file-description locks can be plugged in with SelectStationDriver, using
// FileIo::NativeHandle() of the companion file.
#pragma once

#include <cstdint>

namespace stockhand {

class FileIo;

class StationDriver {
 public:
  virtual ~StationDriver() = default;
  // false: the region is held by another station.
  virtual bool LockRegion(FileIo& file, int32_t offset, int32_t length) = 0;
  virtual bool UnlockRegion(FileIo& file, int32_t offset, int32_t length) = 0;
  // Called for N.DIA, N.DAT and N.IX right after a new N.DIA was created.
  virtual bool PrepareSharedFile(FileIo& file) = 0;
  // Called by EngineStop; false refuses (10315).
  virtual bool ShutDown() = 0;
  virtual int StationNumber() const = 0;  // 0..50
  virtual int StationCount() const = 0;   // 0..50
};

// Grants everything; station 0 of 0.
class SingleStationDriver : public StationDriver {
 public:
  bool LockRegion(FileIo&, int32_t, int32_t) override { return true; }
  bool UnlockRegion(FileIo&, int32_t, int32_t) override { return true; }
  bool PrepareSharedFile(FileIo&) override { return true; }
  bool ShutDown() override { return true; }
  int StationNumber() const override { return 0; }
  int StationCount() const override { return 0; }
};

// Makes `driver` the engine's station driver (the engine does not own it; it must outlive its
// use). nullptr selects the single-station driver.
void SelectStationDriver(StationDriver* driver);
// Selects the single-station driver (station number 0, station count 0).
void SelectSingleStationDriver();
StationDriver& CurrentStationDriver();

}  // namespace stockhand
