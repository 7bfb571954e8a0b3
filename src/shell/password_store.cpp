/*
 * Converts the password between its typed entry, its check value and its file record. Setting one
 * runs MakeCheckValue, then WritePasswordFile, which encodes the record and replaces the file.
 * Checking one runs ReadPasswordFile, which decodes the record, then PasswordMatches, which hashes
 * the entry again with the stored salt. Failures travel as values: an empty digest, an empty
 * record, false or kUnreadable.
 */
#include "shell/password_store.h"

#include <crypt.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/bytes.h"
#include "base/replace_file.h"

namespace stockhand {
namespace {

// The marker and the length byte take two of the 128 bytes, leaving 126 for the text.
constexpr size_t kDigestCapacity = kDigestPasswordRecordSize - 2;

// Compares without stopping at the first difference, so the time taken says nothing about
// how much of a digest matched.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differing bits collect in diff and stay there: 'A' ^ 'C' leaves 2 whatever follows.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Hashes `entry` with the salt and cost held in `setting`; empty on failure.
std::string Digest(std::string_view entry, const std::string& setting) {
  // libcrypt expects this work area zeroed before its first use. The entry is copied because
  // crypt_rn needs a terminating zero, which a string_view does not promise.
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  std::string phrase(entry);
  const char* out = crypt_rn(phrase.c_str(), setting.c_str(), &data, sizeof data);
  std::memset(phrase.data(), 0, phrase.size());
  // libcrypt reports failure as a null pointer or as a text beginning with '*', which is never a
  // valid hash.
  if (out == nullptr || out[0] == '*') return {};
  std::string result(out);
  // `out` points into `data`, so the result has to be copied before this wipe.
  std::memset(&data, 0, sizeof data);
  return result;
}

}  // namespace

FunctionPassword DecodePasswordRecord(std::span<const uint8_t> bytes) {
  FunctionPassword result;
  if (bytes.empty()) return result;
  uint8_t first = GetU8(bytes.data());
  if (first <= kPasswordMaxLength) {
    // A plain record needs all 11 bytes, even when its text is shorter.
    if (bytes.size() < kPlainPasswordRecordSize || first == 0) return result;
    result.form = FunctionPassword::Form::kPlain;
    result.value = GetShortString(bytes.data(), kPasswordMaxLength);
    return result;
  }
  if (first != kDigestRecordMarker || bytes.size() < kDigestPasswordRecordSize) return result;
  std::string digest = GetShortString(bytes.data() + 1, kDigestCapacity);
  // At least one character must follow the three of "$y$"; other schemes count as no password.
  if (digest.size() < 4 || digest.compare(0, 3, "$y$") != 0) return result;
  result.form = FunctionPassword::Form::kDigest;
  result.value = std::move(digest);
  return result;
}

bool MakeCheckValue(std::string_view normalized_entry, FunctionPassword* out) {
  if (normalized_entry.empty()) {
    *out = FunctionPassword{};
    return true;
  }
  // Receives the prefix, cost and salt as one text; the cost argument 0 below selects libcrypt's
  // default.
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // No random bytes given: libcrypt draws the salt from the operating system.
  if (crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting) == nullptr) return false;
  std::string digest = Digest(normalized_entry, setting);
  // A digest too long for the record is refused, since a shortened one could never match again.
  if (digest.empty() || digest.size() > kDigestCapacity) return false;
  out->form = FunctionPassword::Form::kDigest;
  out->value = std::move(digest);
  return true;
}

std::vector<uint8_t> EncodePasswordRecord(const FunctionPassword& password) {
  switch (password.form) {
    case FunctionPassword::Form::kNone:
      return std::vector<uint8_t>(kPlainPasswordRecordSize, 0);
    case FunctionPassword::Form::kUnreadable:
      break;  // nothing is known to write
    case FunctionPassword::Form::kDigest: {
      std::vector<uint8_t> bytes(kDigestPasswordRecordSize, 0);
      PutU8(bytes.data(), kDigestRecordMarker);
      PutShortString(bytes.data() + 1, kDigestCapacity, password.value);
      return bytes;
    }
    case FunctionPassword::Form::kPlain:
      break;  // never written: the text would lie on disk in the clear
  }
  // An empty result means there is nothing to store, and WritePasswordFile reports it as a
  // failure.
  return {};
}

bool PasswordMatches(const FunctionPassword& password, std::string_view normalized_entry) {
  switch (password.form) {
    case FunctionPassword::Form::kNone:
    case FunctionPassword::Form::kUnreadable:
      return false;
    case FunctionPassword::Form::kPlain:
      return SameText(password.value, normalized_entry);
    case FunctionPassword::Form::kDigest: {
      // The stored digest serves as the setting: libcrypt takes cost and salt from its front, so
      // the right entry reproduces the whole text.
      std::string digest = Digest(normalized_entry, password.value);
      return !digest.empty() && SameText(digest, password.value);
    }
  }
  return false;
}

FunctionPassword ReadPasswordFile(const std::string& path) {
  FunctionPassword unreadable;
  unreadable.form = FunctionPassword::Form::kUnreadable;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Only a path that does not exist means "no password"; any other error, such as denied
  // permission, keeps the functions closed.
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FunctionPassword{} : unreadable;
  uint8_t buffer[kDigestPasswordRecordSize];
  size_t got = 0;
  // read may deliver fewer bytes than asked, so it repeats until the buffer is full or the file
  // ends. Anything after 128 bytes is not looked at.
  while (got < sizeof buffer) {
    ssize_t n = read(fd, buffer + got, sizeof buffer - got);
    if (n < 0 && errno == EINTR) continue;
    // A directory under this name can be opened read-only but fails here, and so counts as
    // unreadable.
    if (n < 0) {
      close(fd);
      return unreadable;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return DecodePasswordRecord(std::span<const uint8_t>(buffer, got));
}

bool WritePasswordFile(const std::string& path, const FunctionPassword& password) {
  std::vector<uint8_t> bytes = EncodePasswordRecord(password);
  // Stops before the file is touched, so a plain or unreadable value can never overwrite it.
  if (bytes.empty()) return false;
  // The digest is a secret: the file and its temporary are readable by the owner only.
  return ReplaceFile(path, bytes, ReplaceMode{0600, false}) == ReplaceResult::kOk;
}

}  // namespace stockhand
