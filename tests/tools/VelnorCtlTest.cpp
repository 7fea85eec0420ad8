/*
 * Runs the installed velnorctl and dismount programs against a fresh temporary device folder and
 * checks creating, listing, mounting, path lookup, dismounting, refusal of bad input, the
 * used-space word in a card header, and that a card key stays out of every file on disk. The
 * CompanionTest fixture owns the TempDevice. Ctl names the device with a leading "--device
 * <folder>" option, while Dismount hands the same folder over through the VELNOR_DEVICE
 * environment variable, so both programs work on one device. TearDown stops the device host after
 * each test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/devhost/DeviceHostClient.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramResult;
using testing_support::RunProgram;

// A device with velnorctl and dismount pointed at it; its host is stopped at the end.
class CompanionTest : public ::testing::Test {
 protected:
  // gtest calls TearDown even when an ASSERT ended the test early, so the host is stopped on
  // failures too.
  void TearDown() override { platform::DeviceHostClient(temp.device()).Stop(); }

  // The device option always comes first, followed by the caller's words; input goes to the
  // program's stdin, which is where --password-stdin reads from, e.g. "s3cret\n".
  ProgramResult Ctl(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> all{"--device", temp.folder().string()};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(testing_support::InstalledProgram("velnorctl"), all, input);
  }
  // dismount gets only the card name as its argument and an empty stdin; it finds the device
  // through the environment, not an option.
  ProgramResult Dismount(const std::string& name) {
    return RunProgram(testing_support::InstalledProgram("dismount"), {name}, "",
                      {{"VELNOR_DEVICE", temp.folder().string()}});
  }

  testing_support::TempDevice temp;
};

// Reads the whole file as raw bytes and looks for needle anywhere in it; a file that cannot be
// opened reads as empty, so the result is false.
bool FileContains(const fs::path& path, const std::string& needle) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return bytes.find(needle) != std::string::npos;
}

// Widens each character to two bytes, the character followed by a zero byte, so "ab" becomes
// 'a','\0','b','\0'; this matches UTF-16LE only for 7-bit characters.
std::string Utf16Le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

TEST_F(CompanionTest, CreatesListsMountsAndDismountsCards) {
  ASSERT_EQ(Ctl({"create", "Photos", "--size", "4", "--timeout", "5"}).exitCode, 0);
  ASSERT_EQ(Ctl({"create", "Vault", "--size", "2", "--password-stdin"}, "s3cret\n").exitCode, 0);
  // A 2 MB card with a password has a 1024-byte .sys file, so this file's size does not follow the
  // card size.
  EXPECT_EQ(fs::file_size(temp.root() / "Velnor" / "Data" / "Vault.sys"), 1024u);

  ProgramResult list = Ctl({"list"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_NE(list.out.find("Photos"), std::string::npos);
  // Sizes are listed in megabytes with one decimal, so --size 4 shows as "4.0 MB".
  EXPECT_NE(list.out.find("4.0 MB"), std::string::npos);
  EXPECT_NE(list.out.find("password"), std::string::npos);

  // A wrong password ends with exit code 1 and a message on stderr.
  ProgramResult wrong = Ctl({"mount", "Vault", "--password-stdin"}, "guess\n");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_NE(wrong.err.find("Password is invalid! Please re-enter!"), std::string::npos);

  ProgramResult mounted = Ctl({"mount", "Vault", "--password-stdin"}, "s3cret\n");
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err;
  ASSERT_EQ(Ctl({"mount", "Photos"}).exitCode, 0);
  EXPECT_NE(Ctl({"list"}).out.find("mounted"), std::string::npos);
  // path prints the mount folder, which is named after the card and sits directly under the device
  // root, followed by a newline.
  EXPECT_EQ(Ctl({"path", "Photos"}).out, (temp.root() / "Photos").string() + "\n");
  // The driver maps the data area: the card file has grown to its full length.
  EXPECT_EQ(fs::file_size(temp.root() / "Velnor" / "Data" / "Photos.nbl"), (4u << 20) + 1024u);

  EXPECT_EQ(Dismount("Photos").exitCode, 0);
  // No card manager runs, so the dismount program leaves no notice for one.
  EXPECT_FALSE(fs::exists(temp.root() / "Folder.txt"));
  // Once the card is dismounted, path fails with exit code 1.
  EXPECT_EQ(Ctl({"path", "Photos"}).exitCode, 1);
  EXPECT_EQ(Dismount("Nothing").exitCode, 0);  // no such mounted card: nothing to do
  // "all" dismounts every card still mounted (here Vault), so list no longer reports any as
  // mounted.
  EXPECT_EQ(Ctl({"dismount", "all"}).exitCode, 0);
  EXPECT_EQ(Ctl({"list"}).out.find("mounted"), std::string::npos);
}

TEST_F(CompanionTest, CardKeyNeverReachesAPersistentFile) {
  ASSERT_EQ(Ctl({"create", "Vault", "--size", "1", "--password-stdin"}, "pw\n").exitCode, 0);
  ASSERT_EQ(Ctl({"create", "Open", "--size", "1"}).exitCode, 0);
  ASSERT_EQ(Ctl({"mount", "Vault", "--password-stdin"}, "pw\n").exitCode, 0);
  ASSERT_EQ(Ctl({"mount", "Open"}).exitCode, 0);
  // The no-password key is a known constant, so it is what the search looks for; the driver
  // saw it, so had anything kept it, it would be there.
  for (const auto& entry : fs::recursive_directory_iterator(temp.folder())) {
    // Directories and other entries are skipped; only file contents are searched.
    if (!entry.is_regular_file()) continue;
    // Both the two-byte form and the plain form are searched, so the key is caught in either
    // encoding.
    EXPECT_FALSE(FileContains(entry.path(), Utf16Le("MORVATE902817364"))) << entry.path();
    EXPECT_FALSE(FileContains(entry.path(), "MORVATE902817364")) << entry.path();
  }
}

TEST_F(CompanionTest, RefusesBadInputWithClearMessages) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each case pairs an argument list with a substring that stderr must contain; every case must
  // also end with a nonzero exit code.
  const Case cases[] = {
      {{"create", "..", "--size", "1"}, "A card name"},
      {{"create", "Velnor", "--size", "1"}, "A card name"},
      {{"create", "bad\nname", "--size", "1"}, "A card name"},
      // The dismount program's word for every card.
      {{"create", "all", "--size", "1"}, "A card name"},
      {{"create", "ALL", "--size", "1"}, "A card name"},
      {{"create", "Big", "--size", "257"}, "from 1 to 256 MB"},
      {{"create", "Zero", "--size", "0"}, "from 1 to 256 MB"},
      {{"create", "NoSize"}, "from 1 to 256 MB"},
      {{"create", "Quick", "--size", "1", "--timeout", "1"}, "from 5 to 180 minutes"},
      {{"mount", "Unknown"}, "Mount failed! Source file not found!"},
      {{"dismount", "Unknown"}, "Dismount failed!"},
      {{"frobnicate"}, "usage"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = Ctl(c.args);
    // Streaming the command word makes a failure name the case.
    EXPECT_NE(result.exitCode, 0) << c.args[0];
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // Creating the same name a second time must fail with "exists already".
  ASSERT_EQ(Ctl({"create", "Twice", "--size", "1"}).exitCode, 0);
  EXPECT_NE(Ctl({"create", "Twice", "--size", "1"}).err.find("exists already"), std::string::npos);
  // An ordinary folder under the root that has the card's name also blocks create, because it is
  // where the mount folder would go.
  fs::create_directory(temp.root() / "Documents");
  EXPECT_NE(Ctl({"create", "Documents", "--size", "1"}).err.find("exists already"), std::string::npos);
}

// The header's used word (bytes 4 to 7, little-endian) of a card file.
std::uint32_t HeaderUsedBytes(const fs::path& cardFile) {
  std::ifstream in(cardFile, std::ios::binary);
  // Zero-filled, so a short or failed read yields 0.
  unsigned char bytes[8] = {};
  in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  // The top byte is widened to 32 bits before its shift, because a promoted int shifted left by 24
  // overflows once the byte is 0x80 or more. Example: bytes 4 to 7 of 00 00 10 00 give 0x00100000,
  // one megabyte.
  return bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
}

TEST_F(CompanionTest, DismountKeepsTheUsedSpaceInTheCardHeader) {
  ASSERT_EQ(Ctl({"create", "Photos", "--size", "4"}).exitCode, 0);
  const fs::path cardFile = temp.root() / "Velnor" / "Data" / "Photos.nbl";
  // A freshly created card reports zero used bytes.
  EXPECT_EQ(HeaderUsedBytes(cardFile), 0u);
  ASSERT_EQ(Ctl({"mount", "Photos"}).exitCode, 0);
  {
    // The inner scope closes the stream, so the megabyte is flushed before the dismount.
    std::ofstream picture(temp.root() / "Photos" / "picture.raw", std::ios::binary);
    picture << std::string(1u << 20, 'p');
  }
  ASSERT_EQ(Ctl({"dismount", "Photos"}).exitCode, 0);
  // The megabyte written, its clusters and the volume's own tables.
  EXPECT_GE(HeaderUsedBytes(cardFile), 1u << 20);
  // The upper bound is the card's full 4 MB.
  EXPECT_LT(HeaderUsedBytes(cardFile), 4u << 20);
}

TEST_F(CompanionTest, EmptyPasswordAtMountIsRefused) {
  ASSERT_EQ(Ctl({"create", "Vault", "--size", "1", "--password-stdin"}, "pw\n").exitCode, 0);
  // A lone newline is an empty password, which is refused with exit code 1.
  const ProgramResult result = Ctl({"mount", "Vault", "--password-stdin"}, "\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("Mount failed! You entered an empty password!"), std::string::npos);
}

}  // namespace
