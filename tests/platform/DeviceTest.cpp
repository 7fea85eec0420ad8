/*
 * Exercises Device, which maps backslash-separated device paths onto a host root folder.
 * TempDevice supplies a scratch folder holding root, stores and the registry database, and the
 * tests check case-blind resolution, refusal of any path that could reach outside root, and the
 * runtime folder each device gets.
 */
#include "platform/files/Device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDevice;

// Writes one character so that the path exists as a regular file.
void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(Device, LaysOutRootAndStores) {
  TempDevice temp;
  EXPECT_TRUE(fs::is_directory(temp.folder() / "root"));
  EXPECT_TRUE(fs::is_directory(temp.folder() / "stores"));
  EXPECT_EQ(temp.device().registryDatabase(), temp.folder() / "registry.db");
}

TEST(Device, ResolvesComponentsWithoutRegardToCase) {
  TempDevice temp;
  fs::create_directories(temp.root() / "Velnor" / "Data");
  Touch(temp.root() / "Velnor" / "Data" / "Photos.nbl");
  // Each component is matched against the existing entry regardless of case, and the result uses
  // the spelling found on disk.
  EXPECT_EQ(temp.device().Resolve(u"\\velnor\\DATA\\photos.NBL"), temp.root() / "Velnor" / "Data" / "Photos.nbl");
  EXPECT_TRUE(temp.device().Exists(u"\\VELNOR\\data\\Photos.nbl"));
  EXPECT_FALSE(temp.device().Exists(u"\\Velnor\\Data\\Music.nbl"));
  // Missing components are taken as written, for creation.
  EXPECT_EQ(temp.device().Resolve(u"\\velnor\\New Folder\\a.txt"), temp.root() / "Velnor" / "New Folder" / "a.txt");
  EXPECT_EQ(temp.device().Resolve(u"\\"), temp.root());
  // Empty components from doubled separators are skipped, and a lone backslash resolves to root
  // itself.
  EXPECT_EQ(temp.device().Resolve(u"\\\\Velnor\\\\"), temp.root() / "Velnor");
}

TEST(Device, RefusesPathsThatCouldLeaveRoot) {
  TempDevice temp;
  fs::create_directories(temp.root() / "Inside");
  fs::create_directory_symlink(temp.folder(), temp.root() / "Escape");
  fs::create_symlink(temp.folder() / "registry.db", temp.root() / "Inside" / "db");
  // Parent and dot steps, symlinks to a folder or file outside (in any case), a forward slash, a
  // colon, a wildcard and an embedded NUL are all refused; the NUL case needs the explicit length
  // 4 because the literal would otherwise end at the NUL.
  const std::u16string refused[] = {
      u"\\..\\registry.db",  u"\\Inside\\..\\..\\x", u"\\.\\Inside", u"\\Escape\\registry.db",
      u"\\ESCAPE",            u"\\Inside\\db",        u"\\Inside/../..", u"\\a:b",
      u"\\a*", std::u16string(u"\\a\0b", 4),
  };
  for (const std::u16string& path : refused) {
    EXPECT_FALSE(temp.device().Resolve(path).has_value());
    EXPECT_FALSE(temp.device().Exists(path));
  }
}

TEST(Device, RuntimeFolderIsPrivateAndPerDevice) {
  TempDevice first;
  TempDevice second;
  const fs::path a = first.device().runtimeFolder();
  const fs::path b = second.device().runtimeFolder();
  EXPECT_NE(a, b);
  // A second call gives the same folder, and the folder is mode 0700 and owned by the effective
  // user.
  EXPECT_EQ(a, first.device().runtimeFolder());
  struct stat info {};
  ASSERT_EQ(::stat(a.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, ::geteuid());
}

}  // namespace
