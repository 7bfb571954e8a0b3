// MiscConstants: the store's settings, the only record of CLASS.KVX.
//
// The names of the eight part classes, the company lines printed at the top of every receipt,
// three notes lines, the receipt paper width and the sales tax rate. Read once at start-up,
// rewritten whole when the "Miscellaneous Functions" screen is accepted.
//
// MiscConstants, 830 bytes (strings: one length byte, then the characters; zero bytes after the
// last character and in the reserved areas):
//   OFFSET SIZE DESCRIPTION
//     0   168   ClassName[1..8]: 8 x string[20] (21 bytes each); an empty name ends the class list
//   168    31   CompanyName: string[30]
//   199    93   CompanyAddress[1..3]: 3 x string[30]
//   292    21   CompanyCity: string[20]
//   313     3   CompanyState: string[2]
//   316    16   CompanyZip: string[15]
//   332    16   CompanyPhone: string[15]
//   348    32   reserved, zero
//   380   183   NotesLine[1..3]: 3 x string[60] (61 bytes each)
//   563   256   reserved, zero
//   819     1   PaperWidth: receipt width in columns
//   820    10   SalesTaxRate: Decimal, percent
//
// The file layer here never shows anything: it reports what happened and the caller tells the
// operator (LoadMiscConstants and SaveMiscConstants show the messages). Writing goes through a
// temporary file of the program's own, made exclusively under a name nobody can guess, that is
// renamed over CLASS.KVX (base/replace_file.h), so a machine that stops half-way leaves either
// the old settings or the new ones, never a torn file, and no planted link can redirect them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "decimal/decimal.h"
#include "inventory/data_directory.h"

namespace stockhand {

inline constexpr int kMiscConstantsSize = 830;
inline constexpr int kClassCount = 8;
inline constexpr int kClassNameCapacity = 20;

struct MiscConstants {
  std::array<std::string, kClassCount> ClassName;  // index 0 is class 1
  std::string CompanyName;
  std::array<std::string, 3> CompanyAddress;
  std::string CompanyCity;
  std::string CompanyState;
  std::string CompanyZip;
  std::string CompanyPhone;
  std::array<std::string, 3> NotesLine;
  uint8_t PaperWidth = 0;
  Decimal SalesTaxRate{};
};

using MiscBytes = std::array<uint8_t, kMiscConstantsSize>;

// Strings longer than their capacity are cut to it.
MiscBytes EncodeMiscConstants(const MiscConstants& misc);
MiscConstants DecodeMiscConstants(const uint8_t* bytes);  // reads kMiscConstantsSize bytes

// The number of classes the class pop-ups list: class 1 always, then each following class up to
// the first empty name.
int ListedClassCount(const MiscConstants& misc);

enum class MiscReadResult {
  kOk,
  kCannotOpen,  // missing, or the operating system refused to open it
  kCorrupt,     // opened, but the first 830-byte record could not be read
};

// Reads the first record of the file at `path` into `misc`; on any failure `misc` is all zero.
// The file is only read, never changed.
MiscReadResult ReadMiscFile(const std::string& path, MiscConstants& misc);

enum class MiscWriteResult {
  kOk,
  kCannotCreate,  // the new file could not be made: the old file is untouched
  kWriteFailed,   // writing, syncing, closing or renaming failed: the old file is untouched
};

// Writes `misc` as the 830-byte file `path` through a temporary file and a rename.
MiscWriteResult WriteMiscFile(const std::string& path, const MiscConstants& misc);

}  // namespace stockhand
