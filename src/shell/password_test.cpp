/*
 * Drives the password entry, the gate, the F7 change and the loading of the file with keys queued
 * beforehand, then compares the screen, the state in memory and the bytes on disk. A call takes
 * the queued keys in order, so they must be typed before the call they answer. state_ carries the
 * password from one call to the next, and its path names a file inside dir_. ShownText gives the
 * picture as it stood while a key was awaited, h_.Text the screen after the call has returned.
 */
#include "shell/password.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "shell/shell_fixture.h"
#include "shell/test_dir.h"

namespace stockhand {
namespace {

class PasswordTest : public ShellFixture, public ::testing::Test {
 protected:
  PasswordTest() { state_.path = dir_.Path(kPasswordFileName); }

  // Gives an empty vector when the file cannot be opened: the iterator over a failed stream is at
  // its end at once.
  std::vector<uint8_t> FileBytes() const {
    std::ifstream in(state_.path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // stat succeeds for a directory as well, so true means only that the name is taken.
  bool FileExists() const {
    struct stat st;
    return stat(state_.path.c_str(), &st) == 0;
  }
  // Sets the password through F7 with no password in force.
  void SetPassword(const std::string& typed) {
    // Without this reset a second call would have its text read as the answer to the question for
    // the current password. Only the memory is reset; a file saved earlier stays until the new
    // save replaces it.
    state_.current = FunctionPassword{};
    h_.Type(typed + "\r");
    ChangePassword(shell_, state_);
  }

  TestDir dir_;
  PasswordState state_;
};

TEST_F(PasswordTest, EntriesAreCutToTenAndUpperCased) {
  struct Case {
    const char* typed;
    const char* entry;
  };
  // Eleven letters lose the k, and a backspace takes back the b or, on an empty entry, nothing.
  // The literal is split after \x08 because the hex escape would otherwise swallow the c as
  // another digit. \x82 and \x90 are the small and capital e acute of code page 437.
  const Case cases[] = {{"secret", "SECRET"},
                        {"abcdefghijk", "ABCDEFGHIJ"},
                        {"", ""},
                        {"ab\x08"
                         "c",
                         "AC"},
                        {"\x08\x08x", "X"},
                        {"caf\x82", "CAF\x90"}};
  for (const Case& c : cases) {
    h_.Type(c.typed);
    h_.Press(ExtendedKey(kScanLeft));  // extended keys are ignored
    h_.Type("\r");
    EXPECT_EQ(ReadPasswordEntry(shell_), c.entry) << c.typed;
  }
}

TEST_F(PasswordTest, TypedCharactersNeverReachTheScreen) {
  // Six letters typed from column 52 move the cursor to 52 + 6 = 58.
  h_.console().SetCursor(3, 52);
  h_.Type("hidden");
  h_.PressAt(100, CharKey(kKeyEnter));
  (void)ReadPasswordEntry(shell_);
  // As the operator saw it just before Enter: blanks, black on black, the cursor moved on.
  EXPECT_EQ(ShownText(3, 52, 6), "      ");
  EXPECT_EQ(h_.backend().shown()[CellIndex(3, 52)].attr, 0x00);
  EXPECT_EQ(h_.backend().cursor_col(), 58);
  // The whole screen is searched, so an echo at some other place would fail too.
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(h_.RowText(row).find("hidden"), std::string::npos) << row;
}

TEST_F(PasswordTest, GateIsOpenWithoutAPassword) {
  h_.console().WriteAt(5, 5, "menu", 0x07);
  EXPECT_TRUE(PasswordGate(shell_, state_));
  EXPECT_EQ(h_.Text(5, 5, 4), "menu") << "no question, no cleared screen";
}

TEST_F(PasswordTest, GateAcceptsTheRightPasswordInEitherCase) {
  SetPassword("Counter");
  struct Case {
    const char* typed;
    bool passes;
  };
  // "counters" has eight characters and is not cut at ten, so it must fail by its extra letter;
  // "counte" fails by the missing one.
  const Case cases[] = {{"counter", true}, {"COUNTER", true},   {"CoUnTeR", true},
                        {"counte", false}, {"counters", false}, {"", false}};
  for (const Case& c : cases) {
    h_.Type(std::string(c.typed) + "\r");
    EXPECT_EQ(PasswordGate(shell_, state_), c.passes) << c.typed;
    EXPECT_EQ(h_.RowText(3), PadTo("")) << "the screen is cleared after the entry";
  }
  // The time counts from now because SetPassword has already moved the clock on by its 4 second
  // confirmation.
  h_.PressAt(h_.now() + 10, CharKey(kKeyEnter));
  (void)PasswordGate(shell_, state_);
  const std::string question = "Please enter the password to access this function ";
  EXPECT_EQ(ShownText(3, 1, static_cast<int>(question.size()) + 1), question + " ");
  // The question is 50 characters long and fills columns 1 to 50, so the entry starts at column
  // 51.
  EXPECT_EQ(h_.backend().cursor_col(), static_cast<int>(question.size()) + 1)
      << "the entry starts right after the question";
}

TEST_F(PasswordTest, AnUnreadablePasswordFileKeepsTheGateAndF7Closed) {
  // A directory under the file's name exists but holds no record. LoadPassword has to tell this
  // from a missing file, which means no password and an open gate.
  ASSERT_EQ(mkdir(state_.path.c_str(), 0700), 0);
  LoadPassword(shell_, state_);
  h_.Type("x");  // the message's key
  EXPECT_FALSE(PasswordGate(shell_, state_));
  EXPECT_NE(ShownTextOf(h_, 25, 1, 80).find("The password file cannot be read"), std::string::npos);
  h_.Type("y");
  ChangePassword(shell_, state_);  // asks nothing, stores nothing
  // One key went to each message: x to the gate's, y to the one from ChangePassword.
  EXPECT_EQ(h_.backend().keys_left(), 0u);
  struct stat st {};
  ASSERT_EQ(stat(state_.path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(PasswordTest, ElevenCharactersCountAsTheirFirstTen) {
  SetPassword("abcdefghijk");
  // The stored entry is ABCDEFGHIJ. Thirteen typed characters are cut to the same ten, while the
  // nine typed further down stay one short and fail.
  for (const char* typed : {"ABCDEFGHIJ", "abcdefghijZZZ"}) {
    h_.Type(std::string(typed) + "\r");
    EXPECT_TRUE(PasswordGate(shell_, state_)) << typed;
  }
  h_.Type("ABCDEFGHI\r");
  EXPECT_FALSE(PasswordGate(shell_, state_));
}

TEST_F(PasswordTest, FirstPasswordAsksOnlyForTheNewOneAndCreatesTheFile) {
  ASSERT_FALSE(FileExists());
  // A single entry is queued: with no password in force there is no question for the current one.
  h_.Type("shop");
  h_.PressAt(50, CharKey(kKeyEnter));
  ChangePassword(shell_, state_);
  // The question before Enter, then the confirmation for 4 seconds.
  const std::string done = " The password has been updated DONT FORGET the new password ";
  EXPECT_EQ(h_.Text(8, 1, static_cast<int>(done.size())), done);
  EXPECT_EQ(h_.Text(9, 1, 43), "(This message will disappear in 4 seconds.)");
  EXPECT_EQ(h_.Text(5, 1, 80), PadTo("")) << "the question row is cleared";
  // Enter arrives at 50 and the confirmation holds the screen for 4000 ms, with no key needed to
  // end it.
  EXPECT_EQ(h_.now(), 50 + 4000);
  ASSERT_EQ(h_.backend().bells().size(), 1u);
  // The bell belongs to the start of the confirmation, not to its end.
  EXPECT_EQ(h_.backend().bells()[0], 50);
  EXPECT_TRUE(FileExists());
  // The file and the state must agree: the first serves the next start, the second the running
  // program.
  EXPECT_TRUE(PasswordMatches(ReadPasswordFile(state_.path), "SHOP"));
  EXPECT_TRUE(PasswordMatches(state_.current, "SHOP"));
}

TEST_F(PasswordTest, ChangingNeedsTheCurrentPassword) {
  SetPassword("first");
  // Bytes are compared instead of the password, so even a rewrite with different content would be
  // noticed.
  std::vector<uint8_t> before = FileBytes();
  h_.Type("wrong\r");
  ChangePassword(shell_, state_);
  EXPECT_EQ(FileBytes(), before) << "a wrong current password changes nothing";
  EXPECT_TRUE(PasswordMatches(state_.current, "FIRST"));
  EXPECT_EQ(h_.backend().keys_left(), 0u) << "no question for a new password was asked";

  // The first entry answers the question for the current password, the second becomes the new one.
  h_.Type("FIRST\rsecond\r");
  ChangePassword(shell_, state_);
  EXPECT_TRUE(PasswordMatches(state_.current, "SECOND"));
  EXPECT_TRUE(PasswordMatches(ReadPasswordFile(state_.path), "SECOND"));
}

TEST_F(PasswordTest, EmptyNewPasswordRemovesTheProtection) {
  SetPassword("first");
  // The second Enter stands alone and so gives an empty new password.
  h_.Type("first\r\r");
  ChangePassword(shell_, state_);
  EXPECT_FALSE(state_.current.IsSet());
  EXPECT_FALSE(ReadPasswordFile(state_.path).IsSet());
  EXPECT_TRUE(PasswordGate(shell_, state_)) << "guarded items open at once";
}

TEST_F(PasswordTest, OldPlainFileStillGuardsAndIsReplacedByADigestOnLoad) {
  // Eleven bytes: a 3, the three letters and seven zeros. The count is passed because a plain C
  // string would end at the first zero. The temporary stream closes at the end of the statement,
  // so the bytes are on disk before LoadPassword reads them.
  std::ofstream(state_.path, std::ios::binary).write("\x03KVX\0\0\0\0\0\0\0", 11);
  // Starts with group read allowed, so that the 0600 found after the load proves the mode was
  // narrowed.
  chmod(state_.path.c_str(), 0640);
  LoadPassword(shell_, state_);
  std::vector<uint8_t> loaded = FileBytes();
  EXPECT_EQ(loaded.size(), kDigestPasswordRecordSize);
  EXPECT_EQ(std::string(loaded.begin(), loaded.end()).find("KVX"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(state_.path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the digest is readable by the owner only";
  h_.Type("wrong\r");
  EXPECT_FALSE(PasswordGate(shell_, state_));
  h_.Type("kvx\r");
  EXPECT_TRUE(PasswordGate(shell_, state_));
  h_.Type("kvx\rnew\r");
  ChangePassword(shell_, state_);
  std::vector<uint8_t> bytes = FileBytes();
  EXPECT_EQ(bytes.size(), kDigestPasswordRecordSize);
  // The entry is upper-cased before it is stored, so a plain copy would show as NEW, not new.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("NEW"), std::string::npos);
}

TEST_F(PasswordTest, FailedWriteKeepsTheOldPasswordAndSaysSo) {
  SetPassword("old");
  std::vector<uint8_t> before = FileBytes();
  // Nothing can be renamed over a directory: the save of the new password fails.
  const std::string saved_at = state_.path;
  // The current password stays in state_ while only the place of the save changes, so the question
  // for it is still answered by "old".
  state_.path = dir_.Path("BLOCKED");
  ASSERT_EQ(mkdir(state_.path.c_str(), 0755), 0);
  h_.Type("old\rnew\r");
  // Answers the failure message; it comes later than the two entries so that they are read first.
  h_.PressAt(h_.now() + 500, CharKey(' '));
  ChangePassword(shell_, state_);
  // The new password may take effect in memory only after it is saved; otherwise it would be lost
  // at the next start.
  EXPECT_TRUE(PasswordMatches(state_.current, "OLD"));
  EXPECT_FALSE(PasswordMatches(state_.current, "NEW"));
  // FileBytes reads through state_.path, which must point to the first file again.
  state_.path = saved_at;
  EXPECT_EQ(FileBytes(), before);
  const std::string said = std::string(kPasswordNotSaved) + " PUSH ANY KEY.";
  EXPECT_EQ(ShownText(25, 1, static_cast<int>(said.size())), said);
}

TEST_F(PasswordTest, LoadPasswordClearsTheScreenAndReadsTheFile) {
  h_.console().WriteAt(2, 2, "start-up line", 0x07);
  LoadPassword(shell_, state_);
  EXPECT_FALSE(state_.current.IsSet()) << "missing file: no password";
  EXPECT_EQ(h_.Text(2, 2, 13), std::string(13, ' '));
  SetPassword("abc");
  // A second state that knows nothing but the path, so ABC can only have come from the file.
  PasswordState again;
  again.path = state_.path;
  LoadPassword(shell_, again);
  EXPECT_TRUE(PasswordMatches(again.current, "ABC"));
}

}  // namespace
}  // namespace stockhand
