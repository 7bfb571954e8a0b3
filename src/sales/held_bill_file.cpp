/*
 * Turns a bill into the bytes of its held file and back, and replaces, removes or loads that file.
 * HoldBill encodes the whole bill before writing, and LoadHeldBill reads the whole file before
 * DecodeHeldBill judges it. EncodeLine and DecodeLine share one set of offsets, so a change of
 * layout must be made in both.
 */
#include "sales/held_bill_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "base/paths.h"

namespace stockhand {
namespace {

constexpr char kMarker[] = "STKBILL1";
// The array also holds a closing zero byte; only the 8 characters are written and compared.
constexpr int kMarkerSize = 8;
constexpr int kCountAt = 8;
constexpr int kCrcAt = 10;
// Offsets inside a line.
constexpr int kDescriptionAt = 0;
// A string takes a length byte plus its width: 1 + 30 puts the part number at 31, and 31 + 1 + 20
// puts the record number at 52.
constexpr int kPartNumberAt = 31;
constexpr int kRecordAt = 52;
constexpr int kQuantityAt = 56;
constexpr int kDiscountAt = 58;
constexpr int kPriceAt = 68;
constexpr int kSpecialAt = 78;
// 14 + 79 * 100 = 7914 bytes.
constexpr size_t kLargestFile = kHeldBillHeaderSize + kHeldBillLineSize * kMaxBillLines;

uint32_t Crc32(const uint8_t* p, size_t n) {
  // The table is built once, on the first call; each entry is the result of shifting one byte
  // value through eight steps.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void EncodeLine(const BillLine& line, uint8_t* p) {
  PutShortString(p + kDescriptionAt, kLineDescriptionWidth, line.LineDescription);
  PutShortString(p + kPartNumberAt, kLinePartNumberWidth, line.LinePartNumber);
  PutI32(p + kRecordAt, line.LineRecordNumber);
  PutI16(p + kQuantityAt, line.LineQuantity);
  DecimalToBytes(line.LineDiscount, p + kDiscountAt);
  DecimalToBytes(line.LinePrice, p + kPriceAt);
  PutU8(p + kSpecialAt, line.LineSpecialOrder ? 1 : 0);
}

bool DecodeLine(const uint8_t* p, BillLine& line) {
  // The length bytes are checked before the strings are read, so a length beyond its field is
  // refused. Numbers and decimals are taken as they stand.
  if (p[kDescriptionAt] > kLineDescriptionWidth || p[kPartNumberAt] > kLinePartNumberWidth ||
      p[kSpecialAt] > 1)
    return false;
  line.LineDescription = GetShortString(p + kDescriptionAt, kLineDescriptionWidth);
  line.LinePartNumber = GetShortString(p + kPartNumberAt, kLinePartNumberWidth);
  line.LineRecordNumber = GetI32(p + kRecordAt);
  line.LineQuantity = GetI16(p + kQuantityAt);
  line.LineDiscount = DecimalFromBytes(p + kDiscountAt);
  line.LinePrice = DecimalFromBytes(p + kPriceAt);
  line.LineSpecialOrder = p[kSpecialAt] == 1;
  return true;
}

bool WriteFully(int fd, const uint8_t* p, size_t n) {
  // write may take only part of the bytes, so the loop moves on by what was put; a signal only
  // causes another try.
  while (n > 0) {
    ssize_t put = write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// Reads at most `limit` + 1 bytes, so that an overlong file shows as such.
bool ReadUpTo(int fd, size_t limit, std::vector<uint8_t>& out) {
  out.assign(limit + 1, 0);
  size_t done = 0;
  while (done < out.size()) {
    ssize_t got = read(fd, out.data() + done, out.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  out.resize(done);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeHeldBill(const Bill& bill) {
  const int n = bill.LineCount;
  std::vector<uint8_t> b(kHeldBillHeaderSize + static_cast<size_t>(n) * kHeldBillLineSize, 0);
  std::memcpy(b.data(), kMarker, kMarkerSize);
  PutU16(b.data() + kCountAt, static_cast<uint16_t>(n));
  for (int i = 1; i <= n; ++i)
    EncodeLine(bill.line(i), b.data() + kHeldBillHeaderSize + (i - 1) * kHeldBillLineSize);
  // Comes last because it covers the lines just encoded. Marker and count lie outside the sum, and
  // the decoder checks them separately.
  PutU32(b.data() + kCrcAt,
         Crc32(b.data() + kHeldBillHeaderSize, b.size() - kHeldBillHeaderSize));
  return b;
}

bool DecodeHeldBill(const std::vector<uint8_t>& bytes, Bill& bill) {
  if (bytes.size() < static_cast<size_t>(kHeldBillHeaderSize)) return false;
  if (std::memcmp(bytes.data(), kMarker, kMarkerSize) != 0) return false;
  const int n = GetU16(bytes.data() + kCountAt);
  if (n < 1 || n > kMaxBillLines) return false;
  // The count must explain the size exactly: 2 lines need 14 + 158 = 172 bytes. This also keeps
  // the line loop inside the buffer.
  if (bytes.size() != kHeldBillHeaderSize + static_cast<size_t>(n) * kHeldBillLineSize) return false;
  if (GetU32(bytes.data() + kCrcAt) !=
      Crc32(bytes.data() + kHeldBillHeaderSize, bytes.size() - kHeldBillHeaderSize))
    return false;
  // Decoded into a local bill, so the caller's bill is untouched when a later line is refused.
  Bill read;
  for (int i = 1; i <= n; ++i) {
    if (!DecodeLine(bytes.data() + kHeldBillHeaderSize + (i - 1) * kHeldBillLineSize, read.line(i)))
      return false;
  }
  read.LineCount = static_cast<int16_t>(n);
  bill = std::move(read);
  return true;
}

bool HoldBill(const std::string& path, const Bill& bill) {
  if (!bill.held()) return DropHeldBillFile(path);
  const std::string fresh = path + ".new";
  // A .new left by a run that stopped half-way holds nothing of value.
  unlink(fresh.c_str());
  int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::vector<uint8_t> bytes = EncodeHeldBill(bill);
  // The data must be on disk before the rename; otherwise a power cut could leave the final name
  // on an incomplete file.
  bool ok = WriteFully(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  // close stands first so that it runs even after a failed write.
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(fresh.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(fresh.c_str());
    return false;
  }
  return SyncDirectoryOf(path) == 0;
}

bool DropHeldBillFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) return errno == ENOENT;
  return SyncDirectoryOf(path) == 0;
}

HeldBillLoad LoadHeldBill(const std::string& path, Bill& bill) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? HeldBillLoad::kNone : HeldBillLoad::kUnreadable;
  std::vector<uint8_t> bytes;
  // An overlong file comes back as 7915 bytes, which no count up to 100 can match, so it is
  // treated as damaged.
  bool read_ok = ReadUpTo(fd, kLargestFile, bytes);
  close(fd);
  if (!read_ok) return HeldBillLoad::kUnreadable;
  if (DecodeHeldBill(bytes, bill)) return HeldBillLoad::kLoaded;
  const std::string aside = SetAsidePath(path);
  if (rename(path.c_str(), aside.c_str()) == 0) (void)SyncDirectoryOf(path);
  return HeldBillLoad::kDamaged;
}

}  // namespace stockhand
