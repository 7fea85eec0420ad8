/*
 * Tests File opened by device or host path: new files get owner-only permissions, fopen-style mode
 * strings behave as in C, and neither symlinks nor folders are opened.
 */
#include "platform/files/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <fstream>

#include "platform/core/Win32Errors.h"
#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
using platform::File;
using testing_support::TempDevice;

std::span<const std::byte> Bytes(std::string_view text) { return std::as_bytes(std::span(text)); }

TEST(File, CreatesOwnerOnlyFilesAndReadsBack) {
  TempDevice temp;
  {
    // The inner scope ends the file's life before its mode is checked with stat.
    auto file = File::Open(temp.device(), u"\\note.txt", "wb");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->Write(Bytes("hello")));
  }
  struct stat info {};
  ASSERT_EQ(::stat((temp.root() / "note.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The upper-case name resolves to the file written above.
  auto file = File::Open(temp.device(), u"\\NOTE.TXT", "rb");
  ASSERT_TRUE(file);
  std::array<std::byte, 16> buffer{};
  EXPECT_EQ(file->Read(buffer), 5u);
  EXPECT_EQ(file->Size(), 5u);
}

TEST(File, ModesBehaveAsTheCLibrarySays) {
  TempDevice temp;
  // The temporary File lives only until the end of this statement.
  ASSERT_TRUE(File::Open(temp.device(), u"\\f", "wb")->Write(Bytes("abcdef")));
  {
    // r+b keeps the contents and writes at the seek position, so writing XY at offset 2 turns
    // abcdef into abXYef.
    auto file = File::Open(temp.device(), u"\\f", "r+b");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Seek(2));
    ASSERT_TRUE(file->Write(Bytes("XY")));
  }
  std::array<std::byte, 6> buffer{};
  EXPECT_EQ(File::Open(temp.device(), u"\\f", "rb")->Read(buffer), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 6), "abXYef");

  EXPECT_FALSE(File::Open(temp.device(), u"\\missing", "rb"));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(File::Open(temp.device(), u"\\missing", "r+b"));
  // A mode string it does not know is refused rather than given a default.
  EXPECT_FALSE(File::Open(temp.device(), u"\\f", "q"));
  EXPECT_EQ(File::Open(temp.device(), u"\\f", "wb")->Size(), 0u);  // truncates
}

TEST(File, NeverFollowsLinksOrOpensFolders) {
  TempDevice temp;
  std::ofstream(temp.folder() / "outside") << "secret";
  fs::create_symlink(temp.folder() / "outside", temp.root() / "link");
  EXPECT_FALSE(File::Open(temp.device(), u"\\link", "rb"));
  // The host-path form refuses the link even when opening for writing.
  EXPECT_FALSE(File::OpenHost(temp.root() / "link", "wb"));
  fs::create_directory(temp.root() / "dir");
  EXPECT_FALSE(File::Open(temp.device(), u"\\dir", "rb"));
}

}  // namespace
