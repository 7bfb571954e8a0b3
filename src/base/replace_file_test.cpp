#include "base/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace stockhand {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

class ReplaceFileTest : public ::testing::Test {
 protected:
  ReplaceFileTest() {
    std::string pattern = (fs::temp_directory_path() / "stockhand-replace-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  ~ReplaceFileTest() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  std::string dir_;
  const std::vector<uint8_t> fresh_ = {1, 2, 3, 4, 5};
  const std::vector<uint8_t> old_ = {9, 9, 9};
};

TEST_F(ReplaceFileTest, NewContentsReplaceTheOldWithNothingLeftBeside) {
  const std::string path = Path("CLASS.KVX");
  Write(path, old_);
  ASSERT_EQ(ReplaceFile(path, fresh_, {0644, true}), ReplaceResult::kOk);
  EXPECT_EQ(Read(path), fresh_);
  EXPECT_EQ(Entries(), 1u);
  ASSERT_EQ(ReplaceFile(Path("NEW.FILE"), fresh_, {}), ReplaceResult::kOk);  // none before
  EXPECT_EQ(Read(Path("NEW.FILE")), fresh_);
  EXPECT_EQ(ReplaceFile(Path("gone/X"), fresh_, {}), ReplaceResult::kCannotCreate);
}

// A secret is never readable by others, not even for a moment; settings keep the permissions
// the store gave the old file.
TEST_F(ReplaceFileTest, ModesOfTheNewFile) {
  const std::string secret = Path("WWX99.@@1");
  Write(secret, old_);
  ASSERT_EQ(chmod(secret.c_str(), 0644), 0);
  ASSERT_EQ(ReplaceFile(secret, fresh_, {0600, false}), ReplaceResult::kOk);
  EXPECT_EQ(ModeOf(secret) & 07777, 0600u);
  const std::string settings = Path("CLASS.KVX");
  Write(settings, old_);
  ASSERT_EQ(chmod(settings.c_str(), 0660), 0);
  ASSERT_EQ(ReplaceFile(settings, fresh_, {0644, true}), ReplaceResult::kOk);
  EXPECT_EQ(ModeOf(settings) & 07777, 0660u);
}

// Links planted where the old program put its temporary file, and at the file itself, never make
// the contents go anywhere else.
TEST_F(ReplaceFileTest, PlantedLinksAreNotFollowed) {
  const std::string path = Path("CLASS.KVX"), victim = Path("VICTIM");
  Write(victim, old_);
  ASSERT_EQ(symlink(victim.c_str(), (path + ".new").c_str()), 0);
  ASSERT_EQ(ReplaceFile(path, fresh_, {0644, true}), ReplaceResult::kOk);
  EXPECT_EQ(Read(victim), old_);
  EXPECT_TRUE(S_ISREG(ModeOf(path)));
  EXPECT_EQ(Read(path), fresh_);
  // The file itself a link: it is replaced by a file of its own; the link's target is untouched.
  fs::remove(path);
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  ASSERT_EQ(ReplaceFile(path, fresh_, {0644, true}), ReplaceResult::kOk);
  EXPECT_EQ(Read(victim), old_);
  EXPECT_TRUE(S_ISREG(ModeOf(path)));
}

// A temporary left by a writer that died is removed by the next save; one a writer holds at this
// moment, a link and a name outside the pattern are left alone.
TEST_F(ReplaceFileTest, StaleTemporariesAreRemovedButNotOnesInUse) {
  const std::string path = Path("CLASS.KVX");
  const std::string prefix = TemporaryPrefix(path);
  const std::string stale = prefix + "0123456789abcdef", held = prefix + "fedcba9876543210";
  const std::string link = prefix + "00000000000000aa", other = prefix + "short";
  Write(stale, old_);
  Write(held, old_);
  Write(other, old_);
  ASSERT_EQ(symlink(stale.c_str(), link.c_str()), 0);
  const int writer = open(held.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(writer, F_OFD_SETLK, &lock), 0);
  ASSERT_EQ(ReplaceFile(path, fresh_, {}), ReplaceResult::kOk);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(other));
  close(writer);
  ASSERT_EQ(ReplaceFile(path, fresh_, {}), ReplaceResult::kOk);
  EXPECT_FALSE(fs::exists(held));  // its writer is gone now
  EXPECT_EQ(Read(path), fresh_);
}

// What cannot be renamed over leaves everything as it was, the temporary removed.
TEST_F(ReplaceFileTest, FailedRenameLeavesTheOldEntry) {
  const std::string blocked = Path("BLOCKED");
  fs::create_directory(blocked);
  Write(blocked + "/keep", old_);
  EXPECT_EQ(ReplaceFile(blocked, fresh_, {}), ReplaceResult::kWriteFailed);
  EXPECT_TRUE(fs::is_directory(blocked));
  EXPECT_EQ(Read(blocked + "/keep"), old_);
  EXPECT_EQ(Entries(), 1u);
}

}  // namespace
}  // namespace stockhand
