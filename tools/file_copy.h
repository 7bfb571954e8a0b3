// Whole-file reads and the careful writes of the maintenance commands.
//
// Every write here is followed by a sync before the function reports success, so that what a
// command reports as done survives a power cut from then on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stockhand {

// The file's bytes; false (and the reason) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// Writes `bytes` over the file at `path` in place (the same file, so that a program holding it
// open sees the new bytes), cuts it to their length and syncs. The file is made when missing.
bool OverwriteInPlace(const std::string& path, const std::vector<uint8_t>& bytes,
                      std::string& error);

// Writes `bytes` as the file `path` through `path` + ".tmp", a sync and a rename: the file is
// then either as it was or whole.
bool WriteFileSafely(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string& error);

// Appends `bytes` to the file (made when missing) and syncs.
bool AppendToFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// Syncs the directory that holds `path`, so that a rename or a new file in it is kept.
bool SyncDirectoryOf(const std::string& path, std::string& error);

}  // namespace stockhand
