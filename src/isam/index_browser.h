// The index browser: a scrolling window over one index of a keyed file, limited to a key range,
// one line per entry, moved through with the cursor keys until a command ends it.
//
// The browser owns the window, the walk through the index, the key range, the reading of each
// line's record and the command loop; the caller gives a line builder (record -> text) and a
// line display (text -> screen), and gets back the entry under the highlight and its record.
//
// Key range: an entry is in range when its key cut to the length of the low key is >= the low
// key, and its key cut to the length of the high key is <= the high key (so "7-" .. "7-" admits
// exactly the keys that begin with "7-", and two empty keys admit everything).
//
// Window invariants: n lines (the rows asked for, held to 4..20); the filled lines are lines
// 1..m (m <= n) in index order; the current line is 1..n. A line whose record was locked while
// its line was built shows ref -1 (a placeholder) and cannot be selected until the window is
// rebuilt. A selected entry whose record was freed (first four bytes not 0) or is locked is never
// returned: the window is rebuilt around it and the browse goes on.
//
// Every index move that fails with a class-2 code (locked, busy) is tried again, up to 50
// attempts; a class-1 answer (no further entry) just ends a fill.
//
// Results of BrowseIndex: 0 ended by a command (in `command`), 1 the range holds no entry, 2 an
// error (EngineError tells which; EngineOk() is true exactly when EngineError() is 0 on return).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "isam/engine.h"

namespace stockhand {

class Console;
struct PcKey;

// Commands of the browser.
inline constexpr int kBrowseNone = 0;
inline constexpr int kBrowseSelect = 2;
inline constexpr int kBrowseQuit = 3;
inline constexpr int kBrowseFirstPage = 4;
inline constexpr int kBrowseLastPage = 5;
inline constexpr int kBrowseShiftLeft = 6;
inline constexpr int kBrowseShiftRight = 7;
inline constexpr int kBrowseLineUp = 8;
inline constexpr int kBrowseLineDown = 9;
inline constexpr int kBrowsePageUp = 10;
inline constexpr int kBrowsePageDown = 11;
inline constexpr int kBrowseRebuild = 12;
inline constexpr int kBrowseHelp = 13;
inline constexpr int kBrowseFirstRoutine = 18;  // 18..27 go to the caller's command routine
inline constexpr int kBrowseLastRoutine = 27;
inline constexpr int kBrowseFirstExit = 28;  // 28..37 end the browse like select
inline constexpr int kBrowseLastExit = 37;

inline constexpr int kBrowseMoveAttempts = 50;
inline constexpr int kBrowseMinRows = 4;
inline constexpr int kBrowseMaxRows = 20;
inline constexpr int kBrowseShiftLimit = 32000;
inline constexpr int kBrowseTextCapacity = 250;
inline constexpr int kBrowseKeyTableBytes = 200;

// A locked line's ref.
inline constexpr int32_t kBrowseLockedRef = -1;

struct BrowseRow {
  std::string key;   // the entry's key
  int32_t ref = 0;   // its record number; 0 empty line; -1 record locked (placeholder line)
  std::string text;  // the line the builder made (at most 250 characters)
  int32_t entry_ref = 0;  // the entry's record number even while ref shows -1
};

// builder(row, key number, record, record length): sets row.text from the record just read, or a
// placeholder when row.ref is -1.
using BrowseLineBuilder =
    std::function<void(BrowseRow& row, int key_number, const uint8_t* record, int32_t length)>;
// display(row, key number, row index 1..n, first screen row, highlighted, shift): shows the line
// on screen row first + index - 1; may limit the shift.
using BrowseLineDisplay = std::function<void(BrowseRow& row, int key_number, int index,
                                             int first_row, bool highlighted, int& shift)>;
// routine(file, record, ref, key, key number, command, result, record length) for commands
// 18..27: a non-zero result ends the browse with it.
using BrowseCommandRoutine =
    std::function<void(KeyedFile* file, uint8_t* record, int32_t& ref, std::string& key,
                       int key_number, int& command, int& result, int32_t length)>;

// The four index moves the browser uses, and its record read (the engine's own by default;
// tests may script them).
struct BrowseMoves {
  void (*read_record)(KeyedFile*, int32_t, uint8_t*, size_t) = ReadRecord;
  void (*seek_key)(KeyedFile*, int, int32_t&, std::string&) = SeekKey;
  void (*key_after)(KeyedFile*, int, int32_t&, std::string&) = KeyAfter;
  void (*key_before)(KeyedFile*, int, int32_t&, std::string&) = KeyBefore;
  void (*seek_key_and_ref)(KeyedFile*, int, int32_t&, std::string&, int16_t) = SeekKeyAndRef;
};

// The command-key table: which key (or pair of keys) gives which command. A key is its 16-bit
// code (scan code high, character low); an entry with a character is matched by the character,
// one without by the scan code. Each entry takes 2 + 2 x keys bytes of the 200-byte table.
class BrowseKeyTable {
 public:
  BrowseKeyTable();  // the default keys
  // Gives `first` (then `second`, when count is 2) the command: replaces the command of a key
  // already in the table, otherwise appends while the table has room (false when full).
  bool SetKey(int command, int count, uint16_t first, uint16_t second = 0);
  // The command of a key (0 when none), reading the second key of a pair from `console`.
  int CommandFor(Console& console, const PcKey& key) const;
  int bytes_used() const;

 private:
  struct Entry {
    int count;
    uint16_t keys[2];
    int command;
  };
  static bool Matches(uint16_t code, const PcKey& key);
  std::vector<Entry> entries_;
};

// What lives for the whole run: the key table and the moves.
struct IndexBrowserSetup {
  BrowseKeyTable keys;
  BrowseMoves moves;
  // Puts the four moves back to the engine's own.
  void ResetBrowseMoves() { moves = BrowseMoves{}; }
  // SetBrowseKey(command, count, first, second).
  bool SetBrowseKey(int command, int count, uint16_t first, uint16_t second = 0) {
    return keys.SetKey(command, count, first, second);
  }
};

struct BrowseRequest {
  KeyedFile* file = nullptr;
  bool variable_length = false;  // always false here: records are read whole
  int key_number = 1;
  std::string low_key;
  std::string high_key;
  int first_row = 5;
  int rows = 19;
  uint8_t* record = nullptr;  // the caller's buffer of record_size bytes
  size_t record_size = 0;
  BrowseCommandRoutine routine;  // may be empty
  BrowseLineBuilder builder;
  BrowseLineDisplay display;
};

// Runs the browse. `ref` and `key` give the starting entry and receive the entry under the
// highlight; `command` receives the command that ended it; on 2 and 28..37 the record is in the
// caller's buffer.
int BrowseIndex(Console& console, const IndexBrowserSetup& setup, const BrowseRequest& request,
                int32_t& ref, std::string& key, int& command);

// True when `key` lies in the range low..high (see above).
bool KeyInRange(std::string_view key, std::string_view low, std::string_view high);

}  // namespace stockhand
