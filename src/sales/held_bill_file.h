// The held bill on disk: a bill survives a closed terminal, a crash or a power cut.
//
// The stock of every bill line is taken when the line is added, so a bill that lived only in
// memory would be lost with its sales already posted. The program therefore keeps the held bill
// in its own small file in the data directory, one per counter station (HELDBILL.001 for station
// 1, DataDirectory::HeldBillFile):
//   - HoldBill after every line added: the whole bill is written to a new file made exclusively
//     beside it (HELDBILL.001.new), synced, renamed over the old one, and the directory synced;
//     a machine that stops at any moment leaves the old bill or the new one, never a torn file.
//   - DropHeldBillFile when the bill is printed or dropped (and for an empty bill).
//   - LoadHeldBill at start-up: a bill found there is held again. A file that is not exactly a
//     bill of this layout (wrong marker, length or check sum, a count outside 1..100) is never
//     trusted: it is moved aside to HELDBILL.001.BAD for the technician and the run starts with
//     no bill.
//
// HELDBILL.nnn (little-endian; strings: a length byte, the characters, zero bytes after them):
//   OFFSET SIZE DESCRIPTION
//     0     8   marker "STKBILL1"
//     8     2   line count n, 1..100
//    10     4   CRC-32 (IEEE 802.3) of bytes 14 to the end
//    14  79 n   the lines, 79 bytes each:
//               +0  31 LineDescription string[30]
//               +31 21 LinePartNumber string[20]
//               +52  4 LineRecordNumber signed 32-bit
//               +56  2 LineQuantity signed 16-bit
//               +58 10 LineDiscount Decimal
//               +68 10 LinePrice Decimal
//               +78  1 LineSpecialOrder 0 or 1
// The receipt header is not kept: it is asked for again when the bill is printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sales/bill.h"

namespace stockhand {

inline constexpr int kHeldBillHeaderSize = 14;
inline constexpr int kHeldBillLineSize = 79;

// The file's bytes for a bill of 1..100 lines.
std::vector<uint8_t> EncodeHeldBill(const Bill& bill);
// True and `bill` filled (lines and count; the header empty) when `bytes` are a sound bill.
bool DecodeHeldBill(const std::vector<uint8_t>& bytes, Bill& bill);

// Writes the bill's lines to `path` safely (see above); a bill without lines removes the file.
// False when the new file could not be made, written, synced or renamed: the old file is then
// as it was.
bool HoldBill(const std::string& path, const Bill& bill);

// Removes the file; true when it is gone (also when there was none).
bool DropHeldBillFile(const std::string& path);

enum class HeldBillLoad {
  kNone,      // no file: no bill held
  kLoaded,    // the bill is held again
  kDamaged,   // not a sound bill: moved aside to path + ".BAD", no bill held
  kUnreadable // the file is there but could not be read: left alone, no bill held
};
HeldBillLoad LoadHeldBill(const std::string& path, Bill& bill);

// Where a damaged file is moved.
inline std::string SetAsidePath(const std::string& path) {
  return path + ".BAD";
}

}  // namespace stockhand
