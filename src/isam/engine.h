// The keyed-file engine: fixed-length records in a data file (N.DAT), up to 100 B-tree indexes
// in an index file (N.IX) and a companion file (N.DIA) that marks the set consistent and carries
// the stations' change flags.
//
// One engine per program, one thread, global state. Every operation reports through the global
// status of status.h: it starts by clearing it and ends by setting EngineOk()/EngineError() once.
// Callers test EngineOk() right after each call, repeat class-2 failures (ErrorClass() == 2) and
// treat class 1 (not found, end of index) as ordinary answers. The engine never stops the
// program and never throws.
//
// Calling order: EngineStart once; then create/open files, use them, close them; at the end
// FreePageBuffers and EngineStop. Every change (InsertRecord, RewriteRecord, RemoveRecord,
// InsertKey, RemoveKey) needs the file's write lock (LockFile ... UnlockFile); reads and key
// look-ups work with or without it. Records and their keys are kept in step by the callers:
// insert the record, then its keys; remove the keys, then the record.
//
// The engine registers an exit hook (base/exit_hooks.h) at EngineStart: on any way out it
// unlocks and closes every open file, so dirty pages and headers reach the disk and the
// update-in-progress byte is cleared. Operations that change pages hold a TerminationGuard, so a
// SIGHUP/SIGTERM arriving in the middle waits for the operation to finish.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "isam/status.h"

namespace stockhand {

class FileSystem;

// An open keyed file. The engine allocates it (CreateKeyedFile, OpenKeyedFile) and frees it
// (CloseKeyedFile); the caller owns only the pointer variable, which is nullptr while closed.
struct KeyedFile;

inline constexpr int kMaxKeys = 100;
inline constexpr int kMaxKeyLength = 30;
inline constexpr int kMinRecordLength = 21;
inline constexpr int kPageBufferBytes = 2451;  // the cache budget is counted in these
inline constexpr int kMinPageBuffers = 8;

// Key table of CreateKeyedFile: byte 2k-2 is the key length of index k (1..30), byte 2k-1 is 1
// when index k allows duplicate keys. Only the first key-count pairs are read.
using KeyTable = std::array<uint8_t, 200>;
struct KeySpec {
  int length;
  bool duplicates;
};
KeyTable MakeKeyTable(std::initializer_list<KeySpec> keys);

// ---- Engine --------------------------------------------------------------------------------
// Takes the page cache: the budget is STOCKHAND_CACHE_MB mebibytes (default 32) of 2451-byte
// buffers; keep_free is accepted for the callers' sake and otherwise ignored (a heap reserve
// means nothing under virtual memory). At most 65535 buffers (the count is 16-bit). Fewer than
// 8 buffers: fails with 10000 and keeps none.
// Returns the number of buffers obtained (also on failure). Registers the exit hook.
uint16_t EngineStart(int32_t keep_free);
// The same with an explicit budget in bytes (tests, tools).
uint16_t EngineStartWithBudget(uint64_t budget_bytes);
// Returns every page buffer (dirty pages of open files are written first).
void FreePageBuffers();
// Shuts the station driver down (10315 if it refuses) and selects the single-station driver.
void EngineStop();
// Makes `fs` the file system of every later create/open (nullptr: the POSIX one). Tests only.
void SetEngineFileSystem(FileSystem* fs);
// Whether the engine syncs its changes to the disk (on unless turned off). Off, no file or
// directory is synced: a program killed at any moment still leaves its files whole, since each
// change's journal record is written before any of its bytes in place, but a power cut or a
// system crash may lose the latest changes or leave the files damaged, because the writes can
// reach the disk in any order. For work that can be made again from its start (a bulk load, a
// rebuild into new files that are closed and synced before they replace the old, benchmarks);
// the counter program keeps it on. Off, a station alone also holds each commit's appended
// bytes in memory until the next checkpoint or close, when they go onto N.DAT and N.IX in one
// write (held_appends.h); until then the files are shorter than their headers say, and only
// this program sees them whole. Takes effect at once, also for open files.
void SetEngineSyncs(bool on);
// For tests: forgets every open file without writing, frees the cache, clears the status and
// selects the single-station driver, the POSIX file system and syncs on: a clean engine.
void ResetEngineForTest();
// Number of page buffers in the cache (0 when not started).
int PageBufferCount();

// ---- Keyed files ---------------------------------------------------------------------------
// Names: blanks removed; "A;B" names data and companion A, index B; an extension is replaced
// by DAT, IX, DIA (A:INV.OLD -> A:INV.DAT ...), otherwise "." and the extension are appended
// (a "." followed by "\" or "/" belongs to a directory). Paths are kept whole.
//
// Creates N.DAT (and N.IX when key_count > 0, else deletes any N.IX), writes the headers, closes
// and reopens: on success `file` is open. Codes: 10020 record length < 21, 10050 key count
// outside 0..100, 10055 a key length outside 1..30 (files deleted again), 10320 the close failed,
// file-call codes (9900, 9901, 10140 ...).
void CreateKeyedFile(KeyedFile*& file, std::string_view name, int32_t record_length,
                     int16_t key_count, const KeyTable& key_table);
// Opens an existing keyed file. A change left half-way by a crash or power cut is finished from
// the journal N.JNL, or found wholly absent, by the open itself. Codes: 9903 no N.DAT, 10010
// update-in-progress byte set without a journal to account for it (the file must be rebuilt) or
// N.IX would not open, 10011 `file` already refers to an open file, 10060,
// 10120, 10190 damaged headers, 10355 open lock refused or a file call failed.
void OpenKeyedFile(KeyedFile*& file, std::string_view name);
// Unlocks, writes every dirty page and header, clears the update-in-progress byte and closes;
// sets `file` to nullptr. 10080 when `file` is not open; 10160 when writing out failed.
void CloseKeyedFile(KeyedFile*& file);
// Gives the closed keyed file `from` the name `to` (replacing any keyed file of that name): its
// index, companion and journal files first and its data file last, since a keyed file exists
// once its data file does; then the names are made durable. So a file made whole under a
// temporary name appears under its own name whole or not at all. 10140 when a rename failed.
void RenameKeyedFile(std::string_view from, std::string_view to);
// true when the file has its station block (every file opened by OpenKeyedFile). Clears the
// status like every engine operation.
bool IsShared(const KeyedFile* file);

// Facts about an open file (memory only; unlike the operations above they leave the status
// alone, so they may be asked between an operation and the test of its outcome).
int32_t RecordLength(const KeyedFile* file);
int KeyCount(const KeyedFile* file);
int KeyLength(const KeyedFile* file, int key_number);  // 0 when out of range
int32_t RowSize(const KeyedFile* file);
int32_t EntryCount(const KeyedFile* file, int key_number);  // entries in index key_number

// ---- Records (data file) -------------------------------------------------------------------
// `record` points to RecordLength(file) bytes. Valid record numbers are 1..RecordSlotCount-1;
// a freed slot holds -1 or a slot number (never 0) in its first four bytes.
//
// Stores the record in a freed slot (last freed first) or a new one; `ref` receives its number.
// Needs the write lock (10376). A failing file call: 10369, and the slot is given back (to the end
// of the file, or to the free chain it came from when its link can be written again).
void InsertRecord(KeyedFile* file, int32_t& ref, const uint8_t* record);
// Reads slot `ref` (0 returns the header slot). Past the end: 10070. A failing file call: 10363.
void ReadRecord(KeyedFile* file, int32_t ref, uint8_t* record);
// The same into a buffer of record_size bytes: a file whose record length is not record_size
// (another file under the name, a damaged header) is refused with 10190 and nothing is read.
void ReadRecord(KeyedFile* file, int32_t ref, uint8_t* record, size_t record_size);
// InsertRecord and RewriteRecord from a record of record_size bytes, refused alike (10190).
void InsertRecord(KeyedFile* file, int32_t& ref, const uint8_t* record, size_t record_size);
void RewriteRecord(KeyedFile* file, int32_t ref, const uint8_t* record, size_t record_size);
// Needs the write lock (10375); ref 0 (or any number outside 1..slots used, which no record
// holds): 10130; a failing file call: 10368.
void RewriteRecord(KeyedFile* file, int32_t ref, const uint8_t* record);
// Puts slot `ref` on the free chain (its first four bytes take the chain link, the rest stays).
// Needs the write lock (10377); ref 0 (or outside 1..slots used, which would corrupt the chain):
// 10135; a failing file call: 10370.
void RemoveRecord(KeyedFile* file, int32_t ref);
// Slots used + 1 (memory only).
int32_t RecordSlotCount(KeyedFile* file);

// ---- Keys (index file) ---------------------------------------------------------------------
// Keys are byte strings of 1..30 characters (a longer argument is cut to 30). Keys compare byte
// by byte (unsigned), a shorter key before its extensions; in an index with duplicates equal keys
// are ordered by ref, so an entry is the pair (key, ref). Each index keeps one position; KeyAfter
// and KeyBefore move it and take back the entry they returned in ref/key (used to find the place
// again, with refind on, after the position was lost by an insertion or removal).
//
// Adds (key, ref). Needs the write lock (10378). 10125 key longer than the key length, 10230 the
// entry exists (without duplicates: the key exists), 10178 bad key number, 10371 file call.
void InsertKey(KeyedFile* file, int key_number, int32_t ref, std::string_view key);
// Removes (key, ref) (without duplicates: the entry with that key, whatever its ref).
// Needs the write lock (10379). 10220 no such entry, 10179 bad key number, 10372 file call.
void RemoveKey(KeyedFile* file, int key_number, int32_t ref, std::string_view key);
// Exact key (with duplicates: the first entry with it); ref receives the record number and the
// position is set there; on any failure ref is 0. 10200 not found, 10174 bad key number, 10364
// file call.
void LookupKey(KeyedFile* file, int key_number, int32_t& ref, std::string_view key);
// First entry whose key is >= key; key and ref receive it. 10210 none, 10175, 10365.
void SeekKey(KeyedFile* file, int key_number, int32_t& ref, std::string& key);
// Next entry after the position. After the last entry: 10250, and the next call returns the first
// entry again. Position lost and refind off: 10255. 10172 bad key number, 10373 file call.
void KeyAfter(KeyedFile* file, int key_number, int32_t& ref, std::string& key);
// Previous entry; mirrors KeyAfter with 10260, 10265, 10173, 10374.
void KeyBefore(KeyedFile* file, int key_number, int32_t& ref, std::string& key);
// The entry (key, ref) itself if present (without duplicates: the entry with that key);
// otherwise direction > 0 the next entry (10250 none), < 0 the one before (10260 none), 0 fails
// with 10270. 10170 bad key number, 10382 file call.
void SeekKeyAndRef(KeyedFile* file, int key_number, int32_t& ref, std::string& key,
                   int16_t direction);
// Position := before the first entry (valid). 10171 bad key number.
void RewindIndex(KeyedFile* file, int key_number);
// Refind flag of an index (off when a file is opened). 10390, 10393, 10396 bad key number.
void SetRefind(KeyedFile* file, int key_number);
void ClearRefind(KeyedFile* file, int key_number);
void GetRefind(KeyedFile* file, int key_number, bool& flag);

// ---- Station lock --------------------------------------------------------------------------
// Takes the write lock (taking in other stations' changes first). Twice in a row is fine and
// needs one UnlockFile. 10330 refused by another station.
void LockFile(KeyedFile* file);
// Writes every dirty page and header (the pages stay cached), clears the update-in-progress byte,
// publishes the change flags and releases the lock. Not locked: nothing. 10340 release failed.
void UnlockFile(KeyedFile* file);
// true while this station holds the write lock on the file.
bool IsWriteLocked(const KeyedFile* file);

}  // namespace stockhand
