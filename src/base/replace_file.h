// Replacing a small file of the program's whole: the new contents go to a temporary file of our
// own beside it, which is synced and renamed over the old one, so that a machine that stops
// half-way leaves the old contents or the new ones, never a torn file.
//
// The temporary file is made so that nobody else can choose what is written where:
//   - its name is the file's name + ".new-" + 16 hexadecimal digits drawn from the system's
//     random source, so no other process can guess it, plant a link at it or hold it beforehand;
//   - it is created exclusively (O_CREAT | O_EXCL | O_NOFOLLOW): a name that exists, a link
//     included, is never opened, and another name is drawn;
//   - it is created with the mode asked for (0600 for a secret), never wider;
//   - the writer holds an open-file-description lock on it from creation until after the rename.
// A temporary file left by a writer that died (power cut, SIGKILL) is removed by the next
// replacement of the same file: any regular file of that name pattern that nobody holds locked.
// A link or other entry of that pattern is left alone, and one held locked (another station
// saving at this moment) too.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

namespace stockhand {

enum class ReplaceResult {
  kOk,
  kCannotCreate,  // the temporary file could not be made: the old file is untouched
  kWriteFailed,   // writing, syncing, closing or renaming failed: the old file is untouched
};

struct ReplaceMode {
  mode_t create = 0600;   // the temporary (and so the new) file's mode, less the umask
  bool keep_old = false;  // the new file takes the old file's permissions, where there is one
};

ReplaceResult ReplaceFile(const std::string& path, std::span<const uint8_t> bytes,
                          const ReplaceMode& mode);

// The prefix of the temporary names used for `path` (for tests and clean-up).
std::string TemporaryPrefix(const std::string& path);

}  // namespace stockhand
