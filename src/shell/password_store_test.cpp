/*
 * Checks the password record layout, the hashing and the file handling, first on bytes in memory
 * and then on real files in a test directory. Expected records are put together by hand, so a
 * mistake shared by the encoder and decoder would still show. The file tests write a password,
 * read it back and look at the raw bytes, the mode and what else lies in the directory. Failing
 * writes and unreadable paths are produced with missing folders, directories and links.
 */
#include "shell/password_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/test_dir.h"

namespace stockhand {
namespace {

using Form = FunctionPassword::Form;

// Pads the given values with zeros up to `size`: {3, 'K', 'V', 'X'} with 11 gives four bytes and
// seven zeros. There must be no more values than `size`, as nothing checks it.
std::vector<uint8_t> Bytes(std::initializer_list<int> values, size_t size) {
  std::vector<uint8_t> out(size, 0);
  size_t i = 0;
  for (int v : values) out[i++] = static_cast<uint8_t>(v);
  return out;
}

// Spells out 128, 0xFF and the offsets instead of using the program's constants, so a changed
// constant fails the tests. The digest must fit the 126 bytes from offset 2.
std::vector<uint8_t> DigestRecordByHand(const std::string& digest) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 0xFF;
  out[1] = static_cast<uint8_t>(digest.size());
  std::copy(digest.begin(), digest.end(), out.begin() + 2);
  return out;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream buffer iterator skips no white space, so every byte arrives. A file that cannot be
  // opened gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Opening this way empties an existing file first, so no old bytes remain behind the new ones.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Meant for ASCII needles: where char is signed, a character above 0x7F would not equal its
// unsigned byte.
bool Contains(const std::vector<uint8_t>& hay, std::string_view needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

TEST(PasswordRecord, DecodesEachFormAndRefusesDamage) {
  // Not a real hash: decoding looks only at the marker, the lengths and the "$y$" prefix.
  const std::string digest = "$y$j9T$abcdefghijklmnopqrstuv$0123456789";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    Form form;
    std::string value;
  };
  // The length says 3, so the two Z bytes are leftovers that must not appear in the value.
  std::vector<uint8_t> trailing = Bytes({3, 'K', 'V', 'X', 'Z', 'Z'}, 11);
  std::vector<uint8_t> bad_digest = DigestRecordByHand("$1$oldmd5");
  std::vector<uint8_t> long_plain =
      Bytes({10, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}, 11);
  // The short records show that the record size decides, not the text: {3, K, V, X} in 4 bytes
  // holds its whole text and is still refused. The 30-byte case shows that bytes after the first
  // 11 play no part.
  const Case cases[] = {
      {"plain", Bytes({3, 'K', 'V', 'X'}, 11), Form::kPlain, "KVX"},
      {"plain, bytes past the length ignored", trailing, Form::kPlain, "KVX"},
      {"plain of ten", long_plain, Form::kPlain, "ABCDEFGHIJ"},
      {"plain, further records", Bytes({2, 'O', 'K', 0, 0, 0, 0, 0, 0, 0, 0, 5}, 30), Form::kPlain,
       "OK"},
      {"length 0 is no password", Bytes({0}, 11), Form::kNone, ""},
      {"empty file", {}, Form::kNone, ""},
      {"plain record cut short", Bytes({3, 'K', 'V', 'X'}, 4), Form::kNone, ""},
      {"length above ten", Bytes({11, 'A'}, 11), Form::kNone, ""},
      {"digest", DigestRecordByHand(digest), Form::kDigest, digest},
      {"digest record cut short", Bytes({0xFF, 4, '$', 'y', '$', 'x'}, 60), Form::kNone, ""},
      {"digest of another scheme", bad_digest, Form::kNone, ""},
  };
  for (const Case& c : cases) {
    FunctionPassword got = DecodePasswordRecord(c.bytes);
    EXPECT_EQ(got.form, c.form) << c.name;
    EXPECT_EQ(got.value, c.value) << c.name;
  }
}

TEST(PasswordRecord, EncodesAtTheLayoutOffsets) {
  // A default value has form kNone and encodes as a plain record of length 0.
  EXPECT_EQ(EncodePasswordRecord(FunctionPassword{}), std::vector<uint8_t>(11, 0));
  FunctionPassword digest{Form::kDigest, "$y$j9T$saltsaltsaltsaltsalt22$hash"};
  EXPECT_EQ(EncodePasswordRecord(digest), DigestRecordByHand(digest.value));
  // A plain password is never written back: it would lie on disk as text.
  EXPECT_TRUE(EncodePasswordRecord(FunctionPassword{Form::kPlain, "KVX"}).empty());
}

TEST(PasswordCheck, DigestMatchesOnlyItsEntryAndIsSalted) {
  FunctionPassword first, second;
  ASSERT_TRUE(MakeCheckValue("COUNTER", &first));
  // The same entry is hashed a second time so that the two salts can be compared.
  ASSERT_TRUE(MakeCheckValue("COUNTER", &second));
  EXPECT_EQ(first.form, Form::kDigest);
  EXPECT_EQ(first.value.compare(0, 3, "$y$"), 0);
  EXPECT_NE(first.value, second.value) << "two digests of one password share a salt";
  EXPECT_EQ(first.value.find("COUNTER"), std::string::npos);
  // The near misses are one letter short, one letter long, in lower case and empty. "counter"
  // fails because PasswordMatches expects an entry that is already normalised.
  for (const char* entry : {"COUNTER", "COUNTE", "COUNTERS", "counter", ""})
    EXPECT_EQ(PasswordMatches(first, entry), std::string(entry) == "COUNTER") << entry;
}

TEST(PasswordCheck, PlainMatchesTheStoredTextExactly) {
  FunctionPassword plain{Form::kPlain, "KVX"};
  EXPECT_TRUE(PasswordMatches(plain, "KVX"));
  for (const char* entry : {"KV", "KVXX", "kvx", ""}) EXPECT_FALSE(PasswordMatches(plain, entry));
  // With no password set even the empty entry is refused; the gate has to let the operator through
  // by itself.
  EXPECT_FALSE(PasswordMatches(FunctionPassword{}, ""));
}

TEST(PasswordCheck, EmptyEntryMeansNoPassword) {
  // Starts from a stale digest, so the test fails if an empty entry merely leaves the output
  // alone.
  FunctionPassword value{Form::kDigest, "$y$stale"};
  ASSERT_TRUE(MakeCheckValue("", &value));
  EXPECT_FALSE(value.IsSet());
}

// Each test gets its own fixture object. dir_ must stay declared before path_, because members are
// initialised in that order and path_ is built from dir_.
class PasswordFileTest : public ::testing::Test {
 protected:
  TestDir dir_;
  std::string path_ = dir_.Path(kPasswordFileName);
};

TEST_F(PasswordFileTest, RoundTripStoresNoClearText) {
  // Nothing has been written yet, so this covers the first start without a password file.
  EXPECT_FALSE(ReadPasswordFile(path_).IsSet()) << "missing file";
  FunctionPassword value;
  ASSERT_TRUE(MakeCheckValue("SECRET1", &value));
  ASSERT_TRUE(WritePasswordFile(path_, value));
  std::vector<uint8_t> bytes = FileBytes(path_);
  EXPECT_EQ(bytes.size(), 128u);
  EXPECT_FALSE(Contains(bytes, "SECRET1"));
  EXPECT_TRUE(PasswordMatches(ReadPasswordFile(path_), "SECRET1"));
  EXPECT_EQ(access(dir_.Path("WWX99.@@1.new").c_str(), F_OK), -1) << "temporary file left";

  // Storing "no password" must shrink the file from 128 bytes to 11, which shows that the whole
  // file is replaced and not just its start.
  ASSERT_TRUE(WritePasswordFile(path_, FunctionPassword{}));
  EXPECT_EQ(FileBytes(path_), std::vector<uint8_t>(11, 0));
  EXPECT_FALSE(ReadPasswordFile(path_).IsSet());
}

TEST_F(PasswordFileTest, OldPlainFileIsReadAndReplacedByADigest) {
  // A plain record as the file would hold it: length 4, the text, then six zeros.
  WriteBytes(path_, Bytes({4, 'S', 'H', 'O', 'P'}, 11));
  FunctionPassword old = ReadPasswordFile(path_);
  EXPECT_TRUE(PasswordMatches(old, "SHOP"));
  FunctionPassword fresh;
  ASSERT_TRUE(MakeCheckValue("SHOP", &fresh));
  // The same password is stored in the new form, after which its text must be gone from the file.
  ASSERT_TRUE(WritePasswordFile(path_, fresh));
  EXPECT_FALSE(Contains(FileBytes(path_), "SHOP"));
  EXPECT_EQ(ReadPasswordFile(path_).form, Form::kDigest);
}

TEST_F(PasswordFileTest, FailedWriteLeavesTheOldFile) {
  FunctionPassword old, fresh;
  ASSERT_TRUE(MakeCheckValue("OLD", &old));
  ASSERT_TRUE(MakeCheckValue("NEW", &fresh));
  ASSERT_TRUE(WritePasswordFile(path_, old));
  // Kept for the comparison after both failed writes, which must not alter this file.
  std::vector<uint8_t> before = FileBytes(path_);
  // The new file cannot be created where there is no directory for it.
  EXPECT_FALSE(WritePasswordFile(dir_.Path("gone/WWX99.@@1"), fresh));
  // Nor can anything be renamed over a directory of the file's name.
  std::string blocked = dir_.Path("BLOCKED");
  ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
  EXPECT_FALSE(WritePasswordFile(blocked, fresh));
  EXPECT_EQ(FileBytes(path_), before);
  EXPECT_TRUE(PasswordMatches(ReadPasswordFile(path_), "OLD"));
  // Two entries are expected, the password file and the BLOCKED directory; a third would be a
  // leftover temporary.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2)
      << "temporary file left";
}

// The digest is readable by the owner only, also where the old file was readable by everyone.
TEST_F(PasswordFileTest, FileIsReadableByItsOwnerOnly) {
  WriteBytes(path_, Bytes({4, 'S', 'H', 'O', 'P'}, 11));
  // Set explicitly, so that the starting mode does not depend on the umask of whoever runs the
  // test.
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  FunctionPassword fresh;
  ASSERT_TRUE(MakeCheckValue("NEW", &fresh));
  ASSERT_TRUE(WritePasswordFile(path_, fresh));
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  // The mask 07777 drops the file type bits and keeps the permission and special bits, so exactly
  // 0600 must remain.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A file that is there but cannot be read (here a folder under the name; in a store, a 0600 file
// of another station's user) is not "no password": it keeps the guarded functions closed.
TEST_F(PasswordFileTest, AFileThatCannotBeReadIsNotAMissingOne) {
  // A directory fails to read for any user, whereas a file without read permission would still
  // open for root.
  ASSERT_EQ(mkdir(path_.c_str(), 0700), 0);
  FunctionPassword read = ReadPasswordFile(path_);
  EXPECT_EQ(read.form, FunctionPassword::Form::kUnreadable);
  // Counting as set is what stops the gate from opening without a question.
  EXPECT_TRUE(read.IsSet());
  EXPECT_FALSE(PasswordMatches(read, ""));
  // With no record to write, an unreadable password cannot be stored over the file.
  EXPECT_TRUE(EncodePasswordRecord(read).empty());
  EXPECT_EQ(ReadPasswordFile(dir_.Path("MISSING")).form, FunctionPassword::Form::kNone);
}

TEST_F(PasswordFileTest, LinkPlantedAtTheTemporaryNameIsNotFollowed) {
  std::string victim = dir_.Path("VICTIM");
  WriteBytes(victim, Bytes({'k', 'e', 'e', 'p'}, 4));
  // The link occupies the path's name with ".new" added and leads to VICTIM; a write through it
  // would change that file.
  ASSERT_EQ(symlink(victim.c_str(), dir_.Path("WWX99.@@1.new").c_str()), 0);
  FunctionPassword fresh;
  ASSERT_TRUE(MakeCheckValue("NEW", &fresh));
  ASSERT_TRUE(WritePasswordFile(path_, fresh));
  // VICTIM still holds its four bytes, and the password was stored all the same.
  EXPECT_EQ(FileBytes(victim), Bytes({'k', 'e', 'e', 'p'}, 4));
  EXPECT_TRUE(PasswordMatches(ReadPasswordFile(path_), "NEW"));
}

}  // namespace
}  // namespace stockhand
