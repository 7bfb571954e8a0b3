/*
 * Converts the settings between the MiscConstants struct and their fixed 830-byte record, and
 * reads or replaces the file that holds it. Encoding and decoding walk the same table of offsets
 * and capacities, so a change to one constant moves a field in both directions and makes existing
 * files unreadable in that place. Results go back as enum values.
 */
#include "inventory/misc_constants.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/bytes.h"
#include "base/replace_file.h"

namespace stockhand {
namespace {

// Offsets are from the start of the record. Class name i (from 0) starts at i * 21, so the eighth
// is at 147 and ends just before CompanyName at 168.
constexpr int kClassNameAt = 0;
constexpr int kClassNameStride = 21;
constexpr int kCompanyNameAt = 168;
constexpr int kCompanyAddressAt = 199;
constexpr int kCompanyAddressStride = 31;
constexpr int kCompanyCityAt = 292;
constexpr int kCompanyStateAt = 313;
constexpr int kCompanyZipAt = 316;
constexpr int kCompanyPhoneAt = 332;
constexpr int kNotesLineAt = 380;
constexpr int kNotesLineStride = 61;
constexpr int kPaperWidthAt = 819;
constexpr int kSalesTaxRateAt = 820;

// Capacities count characters without the length byte, so each is one less than the room in the
// record: 30 characters fill 31 bytes.
constexpr int kCompanyLineCapacity = 30;
constexpr int kCityCapacity = 20;
constexpr int kStateCapacity = 2;
constexpr int kZipCapacity = 15;
constexpr int kPhoneCapacity = 15;
constexpr int kNotesCapacity = 60;

// Reads exactly n bytes unless the file ends or fails first; returns the count read or -1.
ssize_t ReadFully(int fd, uint8_t* p, size_t n) {
  // read may return fewer bytes than asked for, so the loop goes on from p + done until n bytes
  // are in.
  size_t done = 0;
  while (done < n) {
    ssize_t got = read(fd, p + done, n - done);
    // A signal interrupted the call before any data came; try again from the same place.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    // End of file: leave with the short count, which the caller compares with the size it wanted.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

MiscBytes EncodeMiscConstants(const MiscConstants& m) {
  // Starting from zeros is what keeps the reserved areas at 348 to 379 and 563 to 818 zero, since
  // nothing below writes there.
  MiscBytes b{};
  uint8_t* p = b.data();
  for (int i = 0; i < kClassCount; ++i) {
    PutShortString(p + kClassNameAt + i * kClassNameStride, kClassNameCapacity, m.ClassName[i]);
  }
  PutShortString(p + kCompanyNameAt, kCompanyLineCapacity, m.CompanyName);
  // Addresses and notes share the loop because there are three of each; the strides differ, so the
  // second ones land at 199 + 31 = 230 and 380 + 61 = 441.
  for (int i = 0; i < 3; ++i) {
    PutShortString(p + kCompanyAddressAt + i * kCompanyAddressStride, kCompanyLineCapacity,
                   m.CompanyAddress[i]);
    PutShortString(p + kNotesLineAt + i * kNotesLineStride, kNotesCapacity, m.NotesLine[i]);
  }
  PutShortString(p + kCompanyCityAt, kCityCapacity, m.CompanyCity);
  PutShortString(p + kCompanyStateAt, kStateCapacity, m.CompanyState);
  PutShortString(p + kCompanyZipAt, kZipCapacity, m.CompanyZip);
  PutShortString(p + kCompanyPhoneAt, kPhoneCapacity, m.CompanyPhone);
  PutU8(p + kPaperWidthAt, m.PaperWidth);
  DecimalToBytes(m.SalesTaxRate, p + kSalesTaxRateAt);
  return b;
}

MiscConstants DecodeMiscConstants(const uint8_t* p) {
  MiscConstants m;
  for (int i = 0; i < kClassCount; ++i) {
    m.ClassName[i] = GetShortString(p + kClassNameAt + i * kClassNameStride, kClassNameCapacity);
  }
  m.CompanyName = GetShortString(p + kCompanyNameAt, kCompanyLineCapacity);
  for (int i = 0; i < 3; ++i) {
    m.CompanyAddress[i] =
        GetShortString(p + kCompanyAddressAt + i * kCompanyAddressStride, kCompanyLineCapacity);
    m.NotesLine[i] = GetShortString(p + kNotesLineAt + i * kNotesLineStride, kNotesCapacity);
  }
  m.CompanyCity = GetShortString(p + kCompanyCityAt, kCityCapacity);
  m.CompanyState = GetShortString(p + kCompanyStateAt, kStateCapacity);
  m.CompanyZip = GetShortString(p + kCompanyZipAt, kZipCapacity);
  m.CompanyPhone = GetShortString(p + kCompanyPhoneAt, kPhoneCapacity);
  m.PaperWidth = GetU8(p + kPaperWidthAt);
  m.SalesTaxRate = DecimalFromBytes(p + kSalesTaxRateAt);
  return m;
}

int ListedClassCount(const MiscConstants& misc) {
  // n is both the count so far and the index of the next name to test. Starting at 1 leaves
  // ClassName[0] untested; with three names filled, the empty ClassName[3] ends the loop at 3.
  int n = 1;
  while (n < kClassCount && !misc.ClassName[n].empty()) ++n;
  return n;
}

MiscReadResult ReadMiscFile(const std::string& path, MiscConstants& misc) {
  // Clear first, so that both failure returns below leave zero settings whatever the caller passed
  // in.
  misc = MiscConstants{};
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return MiscReadResult::kCannotOpen;
  MiscBytes bytes{};
  ssize_t got = ReadFully(fd, bytes.data(), bytes.size());
  close(fd);  // a close error after a good read does not matter
  // Catches a failed read (-1) as well as a short file, such as 829 bytes. A longer file passes,
  // because no more than 830 bytes are asked for.
  if (got != kMiscConstantsSize) return MiscReadResult::kCorrupt;
  misc = DecodeMiscConstants(bytes.data());
  return MiscReadResult::kOk;
}

MiscWriteResult WriteMiscFile(const std::string& path, const MiscConstants& misc) {
  const MiscBytes bytes = EncodeMiscConstants(misc);
  // The new file takes the place of the old one: it keeps the old file's permissions, so that
  // the other users of a shared data directory can still save the settings afterwards.
  switch (ReplaceFile(path, bytes, ReplaceMode{0644, true})) {
    case ReplaceResult::kOk:
      return MiscWriteResult::kOk;
    case ReplaceResult::kCannotCreate:
      return MiscWriteResult::kCannotCreate;
    case ReplaceResult::kWriteFailed:
      break;
  }
  return MiscWriteResult::kWriteFailed;
}

}  // namespace stockhand
