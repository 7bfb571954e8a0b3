#include "inventory/misc_constants.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/bytes.h"

namespace stockhand {
namespace {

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

constexpr int kCompanyLineCapacity = 30;
constexpr int kCityCapacity = 20;
constexpr int kStateCapacity = 2;
constexpr int kZipCapacity = 15;
constexpr int kPhoneCapacity = 15;
constexpr int kNotesCapacity = 60;

// Reads exactly n bytes unless the file ends or fails first; returns the count read or -1.
ssize_t ReadFully(int fd, uint8_t* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = read(fd, p + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

bool WriteFully(int fd, const uint8_t* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t put = write(fd, p + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Makes the rename itself durable; a directory that cannot be synced is no reason to fail.
void SyncDirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    (void)fsync(fd);
    close(fd);
  }
}

}  // namespace

MiscBytes EncodeMiscConstants(const MiscConstants& m) {
  MiscBytes b{};
  uint8_t* p = b.data();
  for (int i = 0; i < kClassCount; ++i) {
    PutShortString(p + kClassNameAt + i * kClassNameStride, kClassNameCapacity, m.ClassName[i]);
  }
  PutShortString(p + kCompanyNameAt, kCompanyLineCapacity, m.CompanyName);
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
  int n = 1;
  while (n < kClassCount && !misc.ClassName[n].empty()) ++n;
  return n;
}

MiscReadResult ReadMiscFile(const std::string& path, MiscConstants& misc) {
  misc = MiscConstants{};
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return MiscReadResult::kCannotOpen;
  MiscBytes bytes{};
  ssize_t got = ReadFully(fd, bytes.data(), bytes.size());
  close(fd);  // a close error after a good read does not matter
  if (got != kMiscConstantsSize) return MiscReadResult::kCorrupt;
  misc = DecodeMiscConstants(bytes.data());
  return MiscReadResult::kOk;
}

MiscWriteResult WriteMiscFile(const std::string& path, const MiscConstants& misc) {
  const std::string fresh = path + ".new";
  int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return MiscWriteResult::kCannotCreate;
  // The new file takes the place of the old one: it keeps the old file's permissions, so that
  // the other users of a shared data directory can still save the settings afterwards.
  struct stat old {};
  if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) (void)fchmod(fd, old.st_mode & 07777);
  MiscBytes bytes = EncodeMiscConstants(misc);
  bool ok = WriteFully(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(fresh.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(fresh.c_str());
    return MiscWriteResult::kWriteFailed;
  }
  SyncDirectoryOf(path);
  return MiscWriteResult::kOk;
}

}  // namespace stockhand
