// A card made larger or smaller between two mounts, end to end: velnorctl makes, resizes (only
// the size word of the card file's header changes) and mounts the card, and the real device
// host serves it through FUSE.
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "platform/core/Text.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/storage/fuse/MountPoint.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
using platform::storage::fuse::IsFuseMountPoint;
using testing_support::ProgramResult;

std::string RandomText(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(bytes, '\0');
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

// Paths inside the card, and what each holds.
std::map<std::string, std::string> SomeFiles() {
  return {{"notes.txt", "written before the card was resized"},
          {"Pictures/Holiday picture by the sea.jpeg", RandomText(1200 * 1024, 1)},
          {"Pictures/thumbnail.png", RandomText(9000, 2)}};
}

class CardGrowthTest : public ::testing::Test {
 protected:
  // Stops the host even after a failure; it unmounts everything, and no mount may stay behind.
  void TearDown() override {
    platform::DeviceHostClient(temp.device()).Stop();
    for (const fs::directory_entry& entry : fs::directory_iterator(temp.root())) {
      EXPECT_FALSE(IsFuseMountPoint(entry.path())) << entry.path();
    }
    platform::storage::fuse::ClearStaleMounts(temp.root());
  }

  ProgramResult Ctl(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--device", temp.folder().string()};
    all.insert(all.end(), args.begin(), args.end());
    return testing_support::RunProgram(testing_support::InstalledProgram("velnorctl"), all);
  }

  // Makes a card of that many MiB with the files on it and dismounts it; its card file.
  fs::path MakeCardWithFiles(const std::string& name, int megabytes, const std::map<std::string, std::string>& files) {
    const ProgramResult created = Ctl({"create", name, "--size", std::to_string(megabytes)});
    EXPECT_EQ(created.exitCode, 0) << created.err;
    std::string file = created.out;
    while (!file.empty() && file.back() == '\n') file.pop_back();
    const ProgramResult mounted = Ctl({"mount", name});
    EXPECT_EQ(mounted.exitCode, 0) << mounted.err;
    for (const auto& [path, bytes] : files) {
      fs::create_directories((Folder(name) / path).parent_path());
      EXPECT_TRUE(testing_support::WriteWithCalls(Folder(name) / path, bytes)) << path;
    }
    const ProgramResult dismounted = Ctl({"dismount", name});
    EXPECT_EQ(dismounted.exitCode, 0) << dismounted.err;
    return temp.device().Resolve(platform::Utf8ToUtf16(file)).value_or(fs::path());
  }

  void Resize(const std::string& name, int megabytes, bool confirmed = false) {
    std::vector<std::string> args{"resize", name, std::to_string(megabytes)};
    if (confirmed) args.push_back("--yes");
    const ProgramResult resized = Ctl(args);
    ASSERT_EQ(resized.exitCode, 0) << resized.err;
  }

  // The mounted volume's size as any program sees it.
  static std::uint64_t VolumeBytes(const fs::path& folder, std::uint64_t* blocks = nullptr) {
    struct statvfs stats {};
    EXPECT_EQ(::statvfs(folder.c_str(), &stats), 0) << folder;
    if (blocks) *blocks = stats.f_blocks;
    return static_cast<std::uint64_t>(stats.f_blocks) * stats.f_frsize;
  }

  void ExpectFiles(const std::string& name, const std::map<std::string, std::string>& files) {
    for (const auto& [path, bytes] : files) {
      EXPECT_TRUE(testing_support::ReadFile(Folder(name) / path) == bytes) << path;
    }
  }

  fs::path Folder(const std::string& name) const { return temp.root() / name; }

  testing_support::TempDevice temp;
};

TEST_F(CardGrowthTest, ACardMadeLargerMountsWithALargerVolumeAndEveryFile) {
  const auto files = SomeFiles();
  const fs::path card = MakeCardWithFiles("Growing", 4, files);
  ASSERT_FALSE(card.empty());
  ASSERT_EQ(Ctl({"mount", "Growing"}).exitCode, 0);
  const std::uint64_t before = VolumeBytes(Folder("Growing"));
  ASSERT_EQ(Ctl({"dismount", "Growing"}).exitCode, 0);

  ASSERT_NO_FATAL_FAILURE(Resize("Growing", 8));
  const ProgramResult mounted = Ctl({"mount", "Growing"});
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err;
  std::uint64_t clusters = 0;
  const std::uint64_t after = VolumeBytes(Folder("Growing"), &clusters);
  EXPECT_GT(after, before);
  // A 4 MB card holds FAT12, whose FAT has entries to spare: it grows to the most clusters
  // FAT12 can have, never to FAT16, which would move every file.
  EXPECT_EQ(clusters, 4084u);
  ExpectFiles("Growing", files);
  // The new space takes data.
  const std::string more = RandomText(static_cast<std::size_t>(after - before), 3);
  EXPECT_TRUE(testing_support::WriteWithCalls(Folder("Growing") / "more.bin", more));
  ASSERT_EQ(Ctl({"dismount", "Growing"}).exitCode, 0);

  ASSERT_EQ(Ctl({"mount", "Growing"}).exitCode, 0);
  EXPECT_EQ(VolumeBytes(Folder("Growing")), after);
  ExpectFiles("Growing", files);
  EXPECT_TRUE(testing_support::ReadFile(Folder("Growing") / "more.bin") == more);
}

TEST_F(CardGrowthTest, ACardMadeSmallerThanItsVolumeIsRefusedUntouchedAndMountsOnceLargeAgain) {
  const auto files = SomeFiles();
  const fs::path card = MakeCardWithFiles("Shrinking", 8, files);
  ASSERT_FALSE(card.empty());

  // Made smaller than its volume, as a resize does when the user insists.
  ASSERT_NO_FATAL_FAILURE(Resize("Shrinking", 4, true));
  const std::string shrunk = testing_support::ReadFile(card);
  const ProgramResult refused = Ctl({"mount", "Shrinking"});
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.err.find("Mount failed!"), std::string::npos) << refused.err;
  EXPECT_FALSE(IsFuseMountPoint(Folder("Shrinking")));
  EXPECT_TRUE(testing_support::ReadFile(card) == shrunk) << "the refused card changed";

  ASSERT_NO_FATAL_FAILURE(Resize("Shrinking", 8));
  const ProgramResult mounted = Ctl({"mount", "Shrinking"});
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err;
  ExpectFiles("Shrinking", files);
}

}  // namespace
