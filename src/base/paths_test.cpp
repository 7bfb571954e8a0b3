/*
 * Checks the splitting of paths and the error code that a folder sync hands back.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace stockhand {
namespace {

TEST(PathsTest, FolderAndNameOfEachKindOfPath) {
  // Covers no slash, a slash at the very start, and relative and absolute folders.
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"PARTS.DAT", ".", "PARTS.DAT"},
      {"/PARTS.DAT", "/", "PARTS.DAT"},
      {"data/Deleted.dat", "data", "Deleted.dat"},
      {"/srv/store/HELDBILL.001", "/srv/store", "HELDBILL.001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryOf(c.path), c.folder) << c.path;
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
  }
}

TEST(PathsTest, SyncingAFolderThatIsNotThereGivesItsError) {
  // A bare name means the current folder, which exists even if the file does not.
  EXPECT_EQ(SyncDirectoryOf("PARTS.DAT"), 0);
  EXPECT_EQ(SyncDirectoryOf("/no-such-folder-of-stockhand/PARTS.DAT"), ENOENT);
}

}  // namespace
}  // namespace stockhand
