// PARTS and REORDER: starting the engine, opening (or creating) both files, seeding PARTS with
// its system records, and closing them at the end.
//
// Start-up calls, in this order: StartEngine, then (after the password is loaded)
// OpenInventoryFiles; when it returns false the caller stops the program with
// "Inventory Files could not be opened. Program abort.". Shut-down calls CloseInventoryFiles,
// which also frees the engine's page buffers and stops the engine.
//
// The files live in the data directory (data_directory.h) under the names PARTS.DAT,
// PARTS.IX, PARTS.DIA and REORDER.DAT, REORDER.IX, REORDER.DIA. A missing file is created only
// after the operator answers Y; a file marked defective or otherwise unreadable is reported and
// never touched. So is a keyed file of another shape under either name (record length other than
// 236 / 60, other keys): "Data error (...)" with the engine's damaged-header code 10190. Files
// that are sound but that the program may not change (read-only files, folder or medium) are not
// called damaged: the files that cannot be written are named on row 24 ("Not writable: PARTS.DAT
// PARTS.IX") and "PARTS files cannot be written (read-only). Aborting." waits for a key.
//
// The stops on the way (engine start failure, SetRefind failure, a system record that cannot be
// added, the PARTS lock refused while seeding) end the program through the dialog; where a test's
// dialog returns from a stop, the function gives up at once and reports failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "inventory/data_directory.h"
#include "inventory/operator_dialog.h"

namespace stockhand {

struct KeyedFile;

// The two open inventory files; both nullptr while closed.
struct InventoryFiles {
  KeyedFile* parts = nullptr;
  KeyedFile* reorder = nullptr;
};

// The engine's heap reserve asked for at start-up.
inline constexpr int kEngineKeepFree = 20000;
// Location codes of the fatal stops.
inline constexpr int kEngineStartLocation = 310;

inline constexpr char kSystemRecordDescription[] = "DO NOT DELETE ME. SYSTEM DATA.";
inline constexpr int kSystemRecordCount = 9;

class StationDriver;

// Selects the station driver (nullptr: the single-station driver) and starts the engine; on
// failure "ISAM error <code>  at location 310" and the program ends (false where the stop
// returns).
bool StartEngine(OperatorDialog& dialog, StationDriver* driver = nullptr);

// The line shown on row 24 above each message that asks for a rebuild of `file_name` (PARTS or
// REORDER): the maintenance command that does it. Every message of the program that asks for a
// rebuild ("Should be rebuilt!", "Rebuild it.", "perform rebuild", "May require rebuild") has it
// above it.
std::string RebuildHint(std::string_view file_name);
// Where the hint stands: bottom line 2 (row 24, just above the row-25 prompt), in light red.
inline constexpr int kRebuildHintLine = 2;
inline constexpr uint8_t kRebuildHintAttribute = 12;

// Opens PARTS and REORDER (creating either after a question when its data file is missing) and
// turns refind on for the part-number index. True when both are open. An open refused because
// another station holds the file's lock for a moment (a class-2 code) is tried again as
// LockWithRetry tries a lock, 1000 times 1 ms apart, before it is reported. On false, `files.parts`
// may still be open (the caller's stop closes it through the engine's exit hook).
bool OpenInventoryFiles(OperatorDialog& dialog, InventoryFiles& files, const DataDirectory& data);

// Adds the nine system records "1-" to "9-" to a newly created, open PARTS file under its lock.
// Without the lock: "Unable to Initialize correctly, call KVX!! 88-999 " and the program ends; a
// record or key that cannot be added: "Error adding initial record data 990-00" and the program
// ends. True when all nine were added.
bool SeedPartsFile(OperatorDialog& dialog, KeyedFile* parts);

// Closes both files (a failed close is reported and the close of the other still happens), then
// frees the page buffers and stops the engine.
void CloseInventoryFiles(OperatorDialog& dialog, InventoryFiles& files);

}  // namespace stockhand
