/*
 * Checks PrepareMountPoint, which turns a UTF-16 name into a folder directly under a root. Names
 * that are empty, dot names, parent steps, names with either slash, drive syntax or a control
 * character are refused, and so are names that hit a non-empty folder, a file or a symlink already
 * there. A missing folder is created, and an existing empty one is taken as it is.
 */
#include "platform/storage/fuse/MountPoint.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
using platform::storage::fuse::PrepareMountPoint;

TEST(MountPoint, RefusesNamesThatLeaveTheRootOrHitSomethingThere) {
  testing_support::TempDevice temp;
  fs::create_directories(temp.root() / "Velnor" / "Data");
  std::ofstream(temp.root() / "notes.txt") << "x";
  fs::create_directory_symlink(temp.folder(), temp.root() / "Link");
  for (const std::u16string name : {u"", u".", u"..", u"../outside", u"a/b", u"a\\b", u"C:", u"Velnor", u"notes.txt",
                                    u"Link", u"tab\there"}) {
    EXPECT_FALSE(PrepareMountPoint(temp.root(), name)) << std::string(name.begin(), name.end());
  }
  // The refused ../outside must not have created anything beside the root.
  EXPECT_FALSE(fs::exists(temp.folder() / "outside"));
}

TEST(MountPoint, CreatesTheFolderOrTakesAnEmptyOne) {
  testing_support::TempDevice temp;
  fs::create_directory(temp.root() / "Empty");
  // An existing empty folder is returned unchanged; a missing one is created with its space kept.
  EXPECT_EQ(PrepareMountPoint(temp.root(), u"Empty"), temp.root() / "Empty");
  EXPECT_EQ(PrepareMountPoint(temp.root(), u"My Card"), temp.root() / "My Card");
  EXPECT_TRUE(fs::is_directory(temp.root() / "My Card"));
}

}  // namespace
