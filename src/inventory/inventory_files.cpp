#include "inventory/inventory_files.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "inventory/records.h"
#include "isam/engine.h"
#include "isam/station_driver.h"
#include "isam/status.h"
#include "shell/lock_retry.h"

namespace stockhand {
namespace {

enum class OpenOutcome { kCreated, kFailed };

// The record length and key lengths every PARTS or REORDER file has. A keyed file of another
// shape under the name (another file copied over it, a damaged record length in its header)
// opens without complaint from the engine, but every record read from it would overrun the
// callers' 236- or 60-byte record buffers, so it is refused like any other damaged header.
struct FileShape {
  int32_t record_length;
  int key_count;
  int key_length[2];
};

// What to say for one of the two files when its open fails, and the shape it must have.
struct FileTexts {
  std::string_view label;          // "PARTS" / "REORDER" in "Data error (...)"
  std::string_view defective;      // the 10010 message
  std::string_view create_prompt;  // the question for a missing data file
  FileShape shape;
};

constexpr FileTexts kPartsTexts{"PARTS",
                                "Inventory parts files defective. Should be rebuilt! Aborting.",
                                "Parts file does not exist. Create new one? -Y/N",
                                {kPartRecordSize, 2, {kPartNumberKeyWidth, kDescriptionKeyWidth}}};
constexpr FileTexts kReorderTexts{"REORDER",
                                  "Reorder files defective. Should be rebuilt! Aborting.",
                                  "Reorder file does not exist. Create new one? -Y/N",
                                  {kReorderRecordSize, 1, {kPartNumberKeyWidth, 0}}};

void ShowRebuildHint(OperatorDialog& dialog, const FileTexts& texts) {
  dialog.ShowBottomLine(RebuildHint(texts.label), kRebuildHintLine, kRebuildHintAttribute);
}

// The files of keyed file `name` (and its folder) that exist but that this program may not
// change: read-only files, a read-only folder or medium. The engine's open fails on them with a
// code it also gives for damage, but the files are sound and a rebuild would not help.
std::vector<std::string> UnwritableParts(const std::string& name) {
  std::vector<std::string> out;
  for (const char* extension : {".DAT", ".IX", ".DIA", ".JNL"}) {
    const std::string path = name + extension;
    if (faccessat(AT_FDCWD, path.c_str(), F_OK, AT_EACCESS) == 0 &&
        faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      out.push_back(path.substr(path.rfind('/') + 1));
    }
  }
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) out.push_back("(the folder)");
  return out;
}

// Says which files cannot be written, on the line above the prompt; false when all can be.
bool ReportUnwritable(OperatorDialog& dialog, const FileTexts& texts, const std::string& name) {
  const std::vector<std::string> parts = UnwritableParts(name);
  if (parts.empty()) return false;
  std::string line = "Not writable:";
  for (const std::string& part : parts) line += " " + part;
  dialog.ShowBottomLine(line, kRebuildHintLine, kRebuildHintAttribute);
  dialog.PushAnyKey(std::string(texts.label) + " files cannot be written (read-only). Aborting.");
  return true;
}

void ReportDataError(OperatorDialog& dialog, const FileTexts& texts, int code) {
  ShowRebuildHint(dialog, texts);
  dialog.PushAnyKey("Data error (" + std::string(texts.label) + ")" + std::to_string(code) +
                    ". Rebuild it. Aborting.");
}

bool HasShape(const KeyedFile* file, const FileShape& shape) {
  if (RecordLength(file) != shape.record_length || KeyCount(file) != shape.key_count) return false;
  for (int k = 1; k <= shape.key_count; ++k) {
    if (KeyLength(file, k) != shape.key_length[k - 1]) return false;
  }
  return true;
}

// True when the opened file has its shape; otherwise reports it as damaged (the engine's code
// for an impossible header) and closes it again, unchanged.
bool AcceptShape(OperatorDialog& dialog, const FileTexts& texts, KeyedFile*& file) {
  if (HasShape(file, texts.shape)) return true;
  ReportDataError(dialog, texts, kIsamDamaged);
  CloseKeyedFile(file);
  return false;
}

void CreatePartsFile(KeyedFile*& parts, const std::string& name) {
  CreateKeyedFile(parts, name, kPartRecordSize, 2,
                  MakeKeyTable({{kPartNumberKeyWidth, false}, {kDescriptionKeyWidth, true}}));
}

void CreateReorderFile(KeyedFile*& reorder, const std::string& name) {
  CreateKeyedFile(reorder, name, kReorderRecordSize, 1,
                  MakeKeyTable({{kPartNumberKeyWidth, false}}));
}

// The name a new file is made under before it is renamed into place, so that a start stopped
// half-way leaves no file (and the question comes again) rather than one half made.
std::string NewFileName(const std::string& name) {
  return name + "-NEW";
}

// Meets a failed open: reports it, or (missing data file, operator says Y) creates the file
// under its new-file name, lets `after_create` fill it (false: give up), closes it and renames
// it into place so the caller opens it afresh.
template <typename Create, typename Fill>
OpenOutcome MeetFailedOpen(OperatorDialog& dialog, const FileTexts& texts, KeyedFile*& file,
                           const std::string& name, Create create, Fill after_create) {
  int16_t code = EngineError();
  // Files it may not change the engine cannot open, whatever code it gives for that (a
  // read-only index reads as defective): they are sound, so they are named, not called damaged.
  if (code != kIsamFileNotFound && ReportUnwritable(dialog, texts, name)) {
    return OpenOutcome::kFailed;
  }
  if (code == kIsamDefective) {
    ShowRebuildHint(dialog, texts);
    dialog.PushAnyKey(texts.defective);
    return OpenOutcome::kFailed;
  }
  if (code != kIsamFileNotFound) {
    ReportDataError(dialog, texts, code);
    return OpenOutcome::kFailed;
  }
  if (!dialog.AskYesNo(texts.create_prompt)) return OpenOutcome::kFailed;
  const std::string new_name = NewFileName(name);
  create(file, new_name);
  if (!EngineOk()) return OpenOutcome::kFailed;
  if (!after_create(file)) return OpenOutcome::kFailed;
  CloseKeyedFile(file);
  if (EngineOk()) RenameKeyedFile(new_name, name);
  // Like a create that fails: the caller stops the program.
  return EngineOk() ? OpenOutcome::kCreated : OpenOutcome::kFailed;
}

// Another station holding the file's write lock holds the open lock of its companion file too,
// for as long as its change takes; a station starting meanwhile waits for it rather than report
// the file as damaged.
void OpenWhenFree(KeyedFile*& file, const std::string& name) {
  for (int refused = 0;; ++refused) {
    OpenKeyedFile(file, name);
    if (EngineOk() || ErrorClass() != 2 || refused >= kLockAttemptLimit) return;
    struct timespec pause {
      0, 1000000
    };
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

std::string RebuildHint(std::string_view file_name) {
  return "To rebuild them: stockhand-db rebuild " + std::string(file_name) +
         "  (see man stockhand-db)";
}

bool StartEngine(OperatorDialog& dialog, StationDriver* driver) {
  SelectStationDriver(driver);
  EngineStart(kEngineKeepFree);
  if (EngineOk()) return true;
  dialog.IsamErrorStop(EngineError(), kEngineStartLocation);
  return false;
}

bool OpenInventoryFiles(OperatorDialog& dialog, InventoryFiles& files, const DataDirectory& data) {
  const std::string parts_name = data.PartsFile();
  const std::string reorder_name = data.ReorderFile();
  for (;;) {
    OpenWhenFree(files.parts, parts_name);
    if (EngineOk()) break;
    OpenOutcome outcome =
        MeetFailedOpen(dialog, kPartsTexts, files.parts, parts_name, CreatePartsFile,
                       [&dialog](KeyedFile* parts) { return SeedPartsFile(dialog, parts); });
    if (outcome == OpenOutcome::kFailed) return false;
  }
  if (!AcceptShape(dialog, kPartsTexts, files.parts)) return false;
  for (;;) {
    OpenWhenFree(files.reorder, reorder_name);
    if (EngineOk()) break;
    OpenOutcome outcome = MeetFailedOpen(dialog, kReorderTexts, files.reorder, reorder_name,
                                         CreateReorderFile, [](KeyedFile*) { return true; });
    if (outcome == OpenOutcome::kFailed) return false;
  }
  if (!AcceptShape(dialog, kReorderTexts, files.reorder)) return false;
  // KeyAfter and KeyBefore on the part-number index find their place again after another
  // operation has moved it.
  SetRefind(files.parts, kPartNumberKey);
  if (EngineOk()) return true;
  dialog.FatalStop("Fatal error at 99083-33 ");
  return false;
}

bool SeedPartsFile(OperatorDialog& dialog, KeyedFile* parts) {
  if (!dialog.LockWithRetry(parts)) {
    dialog.PushAnyKey("Unable to Initialize correctly, call KVX!! 88-999 ");
    dialog.EndProgram();
    return false;
  }
  for (int i = 1; i <= kSystemRecordCount; ++i) {
    PartRecord system;
    system.PartNumber = std::to_string(i) + "-";
    system.Description = kSystemRecordDescription;
    PartBytes bytes = EncodePartRecord(system);
    int32_t ref = 0;
    InsertRecord(parts, ref, bytes.data());
    if (EngineOk())
      InsertKey(parts, kPartNumberKey, ref, MakeKey(system.PartNumber, kPartNumberKeyWidth));
    if (EngineOk())
      InsertKey(parts, kDescriptionKey, ref, MakeKey(system.Description, kDescriptionKeyWidth));
    if (!EngineOk()) {
      dialog.FatalStop("Error adding initial record data 990-00");
      return false;
    }
  }
  UnlockFile(parts);
  return true;
}

void CloseInventoryFiles(OperatorDialog& dialog, InventoryFiles& files) {
  CloseKeyedFile(files.parts);
  if (!EngineOk()) dialog.PushAnyKey("ERROR ERROR--> PARTS Data may be corrupt.");
  CloseKeyedFile(files.reorder);
  if (!EngineOk()) dialog.PushAnyKey("ERROR ERROR--> REORDER Data may be corrupt.");
  FreePageBuffers();
  EngineStop();
}

}  // namespace stockhand
