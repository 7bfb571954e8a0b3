// The store as the maintenance commands see it: a data directory holding PARTS, REORDER and
// CLASS.KVX, the engine started the way a counter shares the files, and the dialog through which
// the inventory layer talks when no screen is there.
//
// Locks. The commands take the files' write lock through the engine (LockFile) with a driver over
// the same POSIX byte-range locks on N.DIA that counters use, so a counter in the middle of a
// change is waited for, and a counter waits (and retries) while a command changes the files.
// The commands run as station 0 of the largest station count (50): their write lock covers every
// station's change area, and every station is told of their changes through its area.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "inventory/operator_dialog.h"

namespace stockhand {

struct KeyedFile;

inline constexpr int kToolStationNumber = 0;
inline constexpr int kToolStationCount = 50;

// Starts the engine with the tools' station driver; false (and a line on err) when it cannot.
bool StartToolEngine(std::ostream& err);
// Closes whatever is still open, frees the page buffers and stops the engine.
void StopToolEngine();

// Takes the file's write lock, retrying for a few seconds while another station holds it.
bool LockForTool(KeyedFile* file);

struct InventoryFiles;

// Opens PARTS and REORDER of `dir` as the program does (REORDER or both made when missing and
// `may_create`), retrying for a few seconds while another station holds them; what the program
// would have said goes to `say`. False when they do not both open.
bool OpenStoreFiles(InventoryFiles& files, const std::string& dir, bool may_create,
                    std::ostream& say);

// Opens the keyed file `name` once through the engine and closes it again, so that whatever an
// open recovers by itself (a journal left by a stopped counter, a companion file to repair) is
// recovered; retried while another station holds it. Returns the open's code (0 when it opened).
int16_t RecoverByOpening(const std::string& name);

// The inventory layer's dialog for a command: what it would say on row 25 goes to `err`, one line
// each; questions get the answer given at construction (whether a missing file may be created);
// a lock is taken as LockForTool does; the stops only note that the program would end.
class ToolDialog : public OperatorDialog {
 public:
  ToolDialog(std::ostream& err, bool may_create) : err_(err), may_create_(may_create) {}
  void PushAnyKey(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  void ShowBottomLine(std::string_view text, int line, uint8_t attribute) override;
  bool LockWithRetry(KeyedFile* file) override;
  void FatalStop(std::string_view text) override;
  void IsamErrorStop(int code, int location) override;
  void EndProgram() override { stopped_ = true; }
  bool stopped() const { return stopped_; }
  // The engine's code when the last failure was reported (what a retry looks at).
  int16_t last_code() const { return last_code_; }

 private:
  std::ostream& err_;
  bool may_create_;
  bool stopped_ = false;
  int16_t last_code_ = 0;
};

}  // namespace stockhand
