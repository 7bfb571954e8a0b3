/*
 * Checks the paths DataDirectory hands out. The plain names are compared as text and need no such
 * directory on disk; the erased-items lookup runs against real files in a test directory, added
 * one at a time so that each step changes which spelling should win.
 */
#include "inventory/data_directory.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/test_dir.h"

namespace stockhand {
namespace {

// The stream is a temporary, so the file is written and closed before the function returns.
void Touch(const std::string& path) {
  std::ofstream(path) << "x";
}

TEST(DataDirectory, NamesEveryFileInsideItsDirectory) {
  DataDirectory here;
  EXPECT_EQ(here.PartsFile(), "PARTS");
  EXPECT_EQ(here.MiscFile(), "CLASS.KVX");
  DataDirectory there("/srv/store");
  EXPECT_EQ(there.ReorderFile(), "/srv/store/REORDER");
  EXPECT_EQ(there.PasswordFile(), "/srv/store/WWX99.@@1");
  EXPECT_EQ(there.TypewriterParametersFile(), "/srv/store/TYPPARMS.DAT");
  // A directory given with its slash must not get a second one.
  EXPECT_EQ(DataDirectory("/srv/store/").MiscFile(), "/srv/store/CLASS.KVX");
}

TEST(DataDirectory, HeldBillFileCarriesTheStationNumber) {
  DataDirectory d("/x");
  EXPECT_EQ(d.HeldBillFile(1), "/x/HELDBILL.001");
  EXPECT_EQ(d.HeldBillFile(42), "/x/HELDBILL.042");
  // 0 and 1000 lie just outside the range and fall back to station 1.
  EXPECT_EQ(d.HeldBillFile(0), "/x/HELDBILL.001");
  EXPECT_EQ(d.HeldBillFile(1000), "/x/HELDBILL.001");
}

TEST(DataDirectory, ErasedItemsFileIsFoundWhateverTheCaseOfItsName) {
  TestDir dir;
  DataDirectory d(dir.path());
  EXPECT_EQ(d.DeletedItemsFile(), dir.Path("Deleted.dat"));  // none yet: the new name
  Touch(dir.Path("DELETED.DAT"));
  EXPECT_EQ(d.DeletedItemsFile(), dir.Path("DELETED.DAT"));
  Touch(dir.Path("Deleted.Dat"));
  // Capitals sort before small letters, so "DELETED.DAT" is smaller than "Deleted.Dat" and stays
  // the choice.
  EXPECT_EQ(d.DeletedItemsFile(), dir.Path("DELETED.DAT"));  // the same one, not by listing order
  Touch(dir.Path("Deleted.dat"));
  EXPECT_EQ(d.DeletedItemsFile(), dir.Path("Deleted.dat"));  // the exact spelling first
  // The whole name is compared, so a longer name that merely begins the same is no match.
  Touch(dir.Path("Deleted.dat.old"));
  EXPECT_EQ(d.DeletedItemsFile(), dir.Path("Deleted.dat"));
}

}  // namespace
}  // namespace stockhand
