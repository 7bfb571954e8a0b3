// The function password file WWX99.@@1 and the check value held in memory.
//
// One store-wide password guards adding and editing parts, deleting parts and the miscellaneous
// constants. The password is never kept on disk as text: ChangePassword writes a salted yescrypt
// digest (libcrypt). Files written by the old program hold the password as plain text in an
// 11-byte record; such a file is still read and matched, and is replaced by the digest form the
// next time the password is changed.
//
// Only the first record of the file counts. Its two forms:
//
//   Plain record (old program, read only), 11 bytes:
//   | Offset | Width | Meaning                                                    |
//   |--------|-------|------------------------------------------------------------|
//   | 0      | 1     | length 0..10 (0 = no password)                             |
//   | 1      | 10    | the characters, upper case; bytes past the length ignored  |
//
//   Digest record (written by this program), 128 bytes:
//   | Offset | Width | Meaning                                                    |
//   |--------|-------|------------------------------------------------------------|
//   | 0      | 1     | 0xFF marker (never a plain length, so the forms can't mix) |
//   | 1      | 1     | length n of the digest text, 1..126                        |
//   | 2      | 126   | the crypt(5) digest text "$y$...", zero bytes after n      |
//
// Removing the password (an empty entry) writes a plain record of length 0: eleven zero bytes,
// which hold no secret.
//
// A file that is missing, shorter than its record, or whose first byte is neither 0..10 nor the
// marker, counts as "no password" (as a missing file does) and is left untouched until the
// password is next changed. Writing goes through a temporary file of the program's own (made
// exclusively under a name nobody can guess, base/replace_file.h) that is renamed over the old
// one, so a failed write leaves the old file, and the old password, exactly as they were. The
// file and its temporary are readable by their owner only (0600): the digest is a secret.
//
// Passwords are compared after the caller has upper-cased the entry (code-page-437 rule) and cut
// it to its first 10 characters; see NormalizePasswordEntry in shell/password.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stockhand {

inline constexpr char kPasswordFileName[] = "WWX99.@@1";
inline constexpr size_t kPasswordMaxLength = 10;
inline constexpr size_t kPlainPasswordRecordSize = 11;
inline constexpr size_t kDigestPasswordRecordSize = 128;
inline constexpr uint8_t kDigestRecordMarker = 0xFF;

// The check value of the current password, from start-up to exit. Empty means no password.
// kUnreadable: the file is there but this program may not read it (its mode is 0600 and another
// user owns it, say). The guarded functions then stay closed: no entry matches, since reading
// such a file as "no password" would open them to anyone.
struct FunctionPassword {
  enum class Form { kNone, kPlain, kDigest, kUnreadable };
  Form form = Form::kNone;
  // kPlain: the stored text of an old record; kDigest: the crypt(5) digest text.
  std::string value;

  bool IsSet() const { return form != Form::kNone; }
};

// Decodes the first record of a password file's bytes (the whole file content).
FunctionPassword DecodePasswordRecord(std::span<const uint8_t> bytes);

// Makes the check value of a normalised entry: no password for an empty entry, otherwise a
// freshly salted digest. Returns false (and leaves `out` alone) when libcrypt fails.
[[nodiscard]] bool MakeCheckValue(std::string_view normalized_entry, FunctionPassword* out);

// The record bytes that store `password` (plain records are only written for "no password").
std::vector<uint8_t> EncodePasswordRecord(const FunctionPassword& password);

// True when the normalised entry is the password. An unset password matches nothing here;
// callers treat "no password" as open before they ever ask.
bool PasswordMatches(const FunctionPassword& password, std::string_view normalized_entry);

// Reads the file at `path`; a missing file gives no password, a file that exists but cannot be
// opened or read gives kUnreadable.
FunctionPassword ReadPasswordFile(const std::string& path);

// Writes `password` to `path` (mode 0600) through a temporary file and a rename. Returns false when any step
// fails; the file at `path` is then as it was before.
[[nodiscard]] bool WritePasswordFile(const std::string& path, const FunctionPassword& password);

}  // namespace stockhand
