// A station driver over POSIX open-file-description byte-range locks on N.DIA, so that several
// counters can share one data directory (on one machine or a file server that honours them).
//
// Each station has its own number (1..50) and every station must be told the same station count;
// the engine keeps the protocol (regions, attempts, codes). Locks are exclusive: readers take
// only their own area, so readers of different stations never meet, and a writer's all-areas
// region excludes every reader and writer. Files without a descriptor (in-memory files) are
// granted every lock.
#pragma once

#include "isam/station_driver.h"

namespace stockhand {

class PosixLockDriver : public StationDriver {
 public:
  PosixLockDriver(int station_number, int station_count)
      : number_(station_number), count_(station_count) {}
  bool LockRegion(FileIo& file, int32_t offset, int32_t length) override;
  bool UnlockRegion(FileIo& file, int32_t offset, int32_t length) override;
  bool PrepareSharedFile(FileIo&) override { return true; }
  bool ShutDown() override { return true; }
  int StationNumber() const override { return number_; }
  int StationCount() const override { return count_; }

 private:
  int number_;
  int count_;
};

}  // namespace stockhand
