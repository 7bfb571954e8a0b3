// The keyed-file engine's status: one global outcome of the last operation.
//
// Every engine operation except ErrorClass begins by clearing the status (ok, code 0) and ends by
// setting it once; callers read EngineOk() or EngineError() right after each call. The status is
// global by design (one engine per program, one thread) and lives in a single struct that tests
// can reset through ResetEngineForTest (engine.h).
//
// Codes are sorted by ErrorClass into what the caller should do:
//   0 no error, 1 expected answer (not found, end of index, file missing), 2 lock conflict or
//   temporary condition (retry), 3 failed and restored, 4 hard error, 99 unknown.
#pragma once

#include <cstdint>

namespace stockhand {

// ---- Status codes ------------------------------------------------------------------------
// Operating-system answers (file calls).
inline constexpr int16_t kIsamPathNotFound = 9900;   // create: path not found
inline constexpr int16_t kIsamTooManyFiles = 9901;   // create, open: too many open files
inline constexpr int16_t kIsamFileNotFound = 9903;   // open, delete; also N.DAT missing
inline constexpr int16_t kIsamInvalidHandle = 9904;  // close, seek, read, write
inline constexpr int16_t kIsamInvalidAccess = 9908;  // open: invalid access mode
// Engine frame.
inline constexpr int16_t kIsamNoBuffers = 10000;       // EngineStart: fewer than 8 buffers
// UnlockFile: a call of the locked stretch failed half-way through the file's structure, so the
// whole stretch was given up; the file is as the last UnlockFile left it (class 3).
inline constexpr int16_t kIsamChangeUndone = 10001;
inline constexpr int16_t kIsamDefective = 10010;       // open: update-in-progress byte set,
                                                       // or the index file would not open
inline constexpr int16_t kIsamAlreadyOpen = 10011;     // open: variable already refers to a file
inline constexpr int16_t kIsamRecordTooShort = 10020;  // create: record length below 21
inline constexpr int16_t kIsamOpenNoHeap = 10030;      // open: no heap for the descriptors
inline constexpr int16_t kIsamCreateNoHeap = 10040;    // create: no heap for the descriptors
inline constexpr int16_t kIsamBadKeyCount = 10050;     // create: key count outside 0..100
inline constexpr int16_t kIsamBadKeyLength = 10055;    // create: a key length outside 1..30
inline constexpr int16_t kIsamTooManyKeys = 10060;     // open: key count in header above 100
inline constexpr int16_t kIsamShortRead = 10070;       // any read: fewer bytes than requested
inline constexpr int16_t kIsamShortWrite = 10075;      // any write: fewer bytes (disk full)
inline constexpr int16_t kIsamNotOpen = 10080;         // close: variable not an open file
inline constexpr int16_t kIsamCreateNoBlock = 10090;   // create: no heap for the control block
inline constexpr int16_t kIsamOpenNoBlock = 10100;     // open: no heap for the control block
inline constexpr int16_t kIsamDriveNotReady = 10110;   // any file call (class 2)
inline constexpr int16_t kIsamBadPageSize = 10120;     // open: index header page size invalid
inline constexpr int16_t kIsamKeyTooLong = 10125;      // InsertKey: key above the key length
inline constexpr int16_t kIsamRewriteZero = 10130;     // RewriteRecord: record number 0
inline constexpr int16_t kIsamRemoveZero = 10135;      // RemoveRecord: record number 0
inline constexpr int16_t kIsamFileCall = 10140;        // any other failing file call
inline constexpr int16_t kIsamCloseFailed = 10160;     // close: writing out or closing failed
// Key number outside 1..key count, per operation.
inline constexpr int16_t kIsamBadKeySeekKeyAndRef = 10170;
inline constexpr int16_t kIsamBadKeyRewind = 10171;
inline constexpr int16_t kIsamBadKeyAfter = 10172;
inline constexpr int16_t kIsamBadKeyBefore = 10173;
inline constexpr int16_t kIsamBadKeyLookup = 10174;
inline constexpr int16_t kIsamBadKeySeek = 10175;
inline constexpr int16_t kIsamBadKeyInsert = 10178;
inline constexpr int16_t kIsamBadKeyRemove = 10179;
inline constexpr int16_t kIsamBadReplay = 10180;  // open: companion entry not replayable
// Chosen by this engine (class 4): a header, page or link read from the files is impossible
// (a page count above 62, a child or free link outside the file, a cycle, a record number
// outside the data file, a key length byte above the key length). Every operation that meets
// such damage reports this code; stockhand-db check lists the details.
inline constexpr int16_t kIsamDamaged = 10190;
// Expected answers (class 1).
inline constexpr int16_t kIsamNoKey = 10200;             // LookupKey: no entry with that key
inline constexpr int16_t kIsamNoKeyAtOrAfter = 10210;    // SeekKey: no entry at or after key
inline constexpr int16_t kIsamNoSuchEntry = 10220;       // RemoveKey: no such entry
inline constexpr int16_t kIsamDuplicate = 10230;         // InsertKey: entry exists
inline constexpr int16_t kIsamNoNext = 10250;            // KeyAfter, SeekKeyAndRef
inline constexpr int16_t kIsamNoPositionAfter = 10255;   // KeyAfter: position lost, refind off
inline constexpr int16_t kIsamNoPrevious = 10260;        // KeyBefore, SeekKeyAndRef
inline constexpr int16_t kIsamNoPositionBefore = 10265;  // KeyBefore: position lost, refind off
inline constexpr int16_t kIsamEntryAbsent = 10270;       // SeekKeyAndRef direction 0: absent
// Stations and locks.
inline constexpr int16_t kIsamStopRefused = 10315;        // EngineStop: driver refused
inline constexpr int16_t kIsamCreateCloseFailed = 10320;  // create: closing the new file failed
inline constexpr int16_t kIsamLockRefused = 10330;        // LockFile: held by another station
inline constexpr int16_t kIsamReleaseFailed = 10340;      // LockFile, UnlockFile
inline constexpr int16_t kIsamReadReleaseFailed = 10341;  // read-only call: own-area release
inline constexpr int16_t kIsamOpenReleaseFailed = 10342;  // open: open-lock release failed
inline constexpr int16_t kIsamOpenLockRefused = 10355;    // open: lock refused or file call failed
inline constexpr int16_t kIsamNoStationBlock = 10356;     // open: no heap for the station block
inline constexpr int16_t kIsamPrepareRefused = 10357;     // open: driver would not prepare files
// A file call failed with 10140 inside these operations (class 2: retry).
inline constexpr int16_t kIsamReadRecordFailed = 10363;
inline constexpr int16_t kIsamLookupFailed = 10364;
inline constexpr int16_t kIsamSeekFailed = 10365;
inline constexpr int16_t kIsamRewriteFailed = 10368;
inline constexpr int16_t kIsamInsertRecordFailed = 10369;
inline constexpr int16_t kIsamRemoveRecordFailed = 10370;
inline constexpr int16_t kIsamInsertKeyFailed = 10371;
inline constexpr int16_t kIsamRemoveKeyFailed = 10372;
inline constexpr int16_t kIsamKeyAfterFailed = 10373;
inline constexpr int16_t kIsamKeyBeforeFailed = 10374;
inline constexpr int16_t kIsamSeekKeyAndRefFailed = 10382;
// The station does not hold the write lock.
inline constexpr int16_t kIsamRewriteUnlocked = 10375;
inline constexpr int16_t kIsamInsertRecordUnlocked = 10376;
inline constexpr int16_t kIsamRemoveRecordUnlocked = 10377;
inline constexpr int16_t kIsamInsertKeyUnlocked = 10378;
inline constexpr int16_t kIsamRemoveKeyUnlocked = 10379;
// Refind operations: key number outside 1..key count.
inline constexpr int16_t kIsamBadKeySetRefind = 10390;
inline constexpr int16_t kIsamBadKeyClearRefind = 10393;
inline constexpr int16_t kIsamBadKeyGetRefind = 10396;
inline constexpr int16_t kIsamNoRegionList = 10398;  // lock operations: no heap for the list

// DOS function numbers reported in LastDosFunction for a failing file call.
inline constexpr uint8_t kDosCreate = 0x3C;
inline constexpr uint8_t kDosOpen = 0x3D;
inline constexpr uint8_t kDosClose = 0x3E;
inline constexpr uint8_t kDosRead = 0x3F;
inline constexpr uint8_t kDosWrite = 0x40;
inline constexpr uint8_t kDosDelete = 0x41;
inline constexpr uint8_t kDosSeek = 0x42;
inline constexpr uint8_t kDosDuplicate = 0x45;

// ---- The global status -------------------------------------------------------------------
struct EngineStatus {
  bool ok = true;                 // true after a successful operation
  int16_t error = 0;              // 0 after success, else a code above
  uint16_t last_dos_error = 0;    // errno of the last file call that failed with 10140
  uint8_t last_dos_function = 0;  // which call that was (kDosCreate ...)
};

const EngineStatus& CurrentEngineStatus();
bool EngineOk();
int16_t EngineError();
uint16_t LastDosError();
uint8_t LastDosFunction();

// Class of the current EngineError (0, 1, 2, 3, 4 or 99). Does not change the status.
int ErrorClass();
// Class of any code, by the same table.
int ErrorClassOf(int code);

}  // namespace stockhand
