// The slots of a data file read straight from the disk, for the commands that must see records
// in files the engine refuses to open (a set update-in-progress byte, a damaged companion or
// index file). Nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "isam/layout.h"

namespace stockhand {

struct RawSlots {
  DataHeader header;                        // as found in the file's first 21 bytes
  std::vector<std::vector<uint8_t>> slots;  // slots[n] is slot n; slots[0] holds the header
  std::vector<uint8_t> tail;                // bytes after the last whole slot
};

// Reads the file at `path` cut into slots of record_length bytes. False (with a reason in
// `error`) when it cannot be opened or read, or is shorter than its header.
bool ReadRawSlots(const std::string& path, int32_t record_length, RawSlots& out,
                  std::string& error);

// A slot in use: every record of the store starts with a 32-bit 0, a freed slot never does.
inline bool IsLiveSlot(const std::vector<uint8_t>& slot) {
  return slot.size() >= 4 && slot[0] == 0 && slot[1] == 0 && slot[2] == 0 && slot[3] == 0;
}

}  // namespace stockhand
