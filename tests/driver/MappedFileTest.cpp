#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "platform/files/MappedFile.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/support/TempDevice.h"

namespace {

using platform::MappedFile;
using testing_support::TempDevice;

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) { return driver_test::ReadHostFile(path); }

TEST(MappedFile, CreatesAMissingFileAndMapsTheViewBehindTheHeader) {
  TempDevice temp;
  {
    auto file = MappedFile::Open(temp.device(), u"\\Card.nbl", 1024, 10000);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->viewSize(), 10000u);
    std::memset(file->view(), 0xAB, 10000);
    EXPECT_TRUE(file->Flush(5000, 100));
    EXPECT_TRUE(file->FlushAll());
  }
  const std::filesystem::path host = temp.root() / "Card.nbl";
  struct stat info {};
  ASSERT_EQ(::stat(host.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::vector<std::uint8_t> bytes = FileBytes(host);
  ASSERT_EQ(bytes.size(), 11024u);
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 1024, [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(bytes.begin() + 1024, bytes.end(), [](std::uint8_t b) { return b == 0xAB; }));
}

TEST(MappedFile, ExtendsAShortFileButNeverShortensALongOne) {
  TempDevice temp;
  const std::filesystem::path host = temp.root() / "f";
  std::ofstream(host, std::ios::binary) << std::string(1500, 'h');
  {
    auto file = MappedFile::Open(temp.device(), u"\\F", 1024, 4096);
    ASSERT_TRUE(file);
    EXPECT_EQ(static_cast<char>(file->view()[0]), 'h');
    EXPECT_EQ(static_cast<int>(file->view()[500]), 0);
  }
  EXPECT_EQ(std::filesystem::file_size(host), 5120u);
  {
    auto file = MappedFile::Open(temp.device(), u"\\F", 1024, 100);
    ASSERT_TRUE(file);
  }
  EXPECT_EQ(std::filesystem::file_size(host), 5120u);
  EXPECT_EQ(FileBytes(host)[1023], 'h');
}

// The file read sees what was just written through the view, unflushed, and counts from the
// view's start, not the file's.
TEST(MappedFile, ReadViewSeesWritesThroughTheViewAndStopsAtItsEnd) {
  TempDevice temp;
  auto file = MappedFile::Open(temp.device(), u"\\Card.nbl", 1024, 3 * 4096 + 100);
  ASSERT_TRUE(file);
  for (std::size_t i = 0; i < file->viewSize(); ++i) file->view()[i] = static_cast<std::byte>(i * 7 + 1);

  struct Case {
    std::size_t offset;
    std::size_t length;
    std::size_t copied;
  };
  const Case cases[] = {{0, 4096, 4096}, {4090, 20, 20}, {3 * 4096, 500, 100}, {3 * 4096 + 100, 8, 0}, {5, 0, 0}};
  for (const Case& c : cases) {
    std::vector<std::byte> out(c.length + 8, std::byte{0xEE});
    file->ReadView(c.offset, out.data(), c.length);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::byte expected = i < c.copied ? file->view()[c.offset + i] : std::byte{0xEE};
      ASSERT_EQ(out[i], expected) << "offset " << c.offset << ", byte " << i;
    }
  }
}

TEST(MappedFile, RefusesPathsFoldersAndLinks) {
  TempDevice temp;
  std::filesystem::create_directory(temp.root() / "dir");
  std::ofstream(temp.folder() / "outside") << "secret";
  std::filesystem::create_symlink(temp.folder() / "outside", temp.root() / "link");
  EXPECT_FALSE(MappedFile::Open(temp.device(), u"\\..\\outside", 1024, 100));
  EXPECT_FALSE(MappedFile::Open(temp.device(), u"\\dir", 1024, 100));
  EXPECT_FALSE(MappedFile::Open(temp.device(), u"\\link", 1024, 100));
  EXPECT_FALSE(MappedFile::Open(temp.device(), u"\\missing\\folder\\f", 1024, 100));
  EXPECT_EQ(std::filesystem::file_size(temp.folder() / "outside"), 6u);
}

TEST(MappedFile, MovesOwnership) {
  TempDevice temp;
  auto file = MappedFile::Open(temp.device(), u"\\m", 1024, 64);
  ASSERT_TRUE(file);
  std::byte* view = file->view();
  MappedFile moved = std::move(*file);
  EXPECT_EQ(moved.view(), view);
  EXPECT_EQ(file->view(), nullptr);
  moved.view()[0] = std::byte{7};
  EXPECT_TRUE(moved.Flush(0, 1));
}

}  // namespace
