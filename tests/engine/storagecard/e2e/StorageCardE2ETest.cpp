// End to end with the real device host: a storage card image in stores/ that once held a file
// (its free clusters keep the file's bytes), a card created on it through the card engine, and
// the card mounted by the engine: the storage manager formats it at the first mount, files
// written into it read back the same after a dismount and a mount, and fsck.fat finds the
// storage card sound once the host has let it go.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/CardEngine.h"
#include "engine/HostDeviceManager.h"
#include "platform/core/Text.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/registry/Registry.h"
#include "platform/storage/fuse/MountPoint.h"
#include "skin/RegSettings.h"
#include "tests/storage/ToolRunner.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempDevice.h"

namespace storagecard_test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMiB = 1024 * 1024;

// Answers every password question with a fixed text; TearDown dismounts with an empty one.
class PasswordPrompts final : public engine::OperationPrompts {
 public:
  explicit PasswordPrompts(std::u16string password) : password_(std::move(password)) {}
  std::u16string AskPassword() override { return password_; }

 private:
  std::u16string password_;
};

// Declines every retry and keeps the texts, so the test can check that creation asked nothing.
class RecordingPrompt final : public engine::SectorRetryPrompt {
 public:
  bool AskRetry(std::u16string_view text, std::u16string_view) override {
    asked.emplace_back(text);
    return false;
  }
  std::vector<std::u16string> asked;
};

// Seeded, so each run writes the same bytes; every byte takes the low 8 bits of one generator
// output.
std::string RandomText(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(bytes, '\0');
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

class StorageCardE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    image = temp.device().stores() / "Storage Card.img";
    // 65536 one-KiB blocks make a 64 MiB FAT32 image in the device's stores folder.
    Run({"mkfs.fat", "-C", "-F", "32", image.string(), "65536"});
    // A file that filled most of the storage card, deleted: its bytes stay in the free clusters.
    const fs::path old = temp.folder() / "old.bin";
    ASSERT_TRUE(testing_support::WriteWithCalls(old, RandomText(48 * kMiB, 3)));
    // The 48 MiB file is copied in and deleted through mtools, leaving its random bytes in the
    // free clusters the card will later occupy.
    Run({"mcopy", "-i", image.string(), old.string(), "::/old.bin"});
    Run({"mdel", "-i", image.string(), "::/old.bin"});
    fs::remove(old);
    // Built only after the image exists, with the host device manager over the same temporary
    // device.
    engine = std::make_unique<engine::CardEngine>(temp.device(), registry, settings,
                                                  std::make_shared<engine::HostDeviceManager>(temp.device()),
                                                  engine::InstallationFolder(), engine::MeasureOnDevice(temp.device()));
  }

  void TearDown() override {
    // Mounted cards are dismounted before the engine goes. Then the host is stopped, and any FUSE
    // mount still under the root fails the test before stale mounts are cleared.
    if (engine) {
      PasswordPrompts prompts(u"");
      for (const engine::ListedCard& card : engine->cardList.ListAllCards()) {
        if (engine->IsMounted(card.name)) engine->Dismount(card.name, prompts);
      }
      engine.reset();
    }
    platform::DeviceHostClient(temp.device()).Stop();
    for (const fs::directory_entry& entry : fs::directory_iterator(temp.root())) {
      EXPECT_FALSE(platform::storage::fuse::IsFuseMountPoint(entry.path())) << entry.path();
    }
    platform::storage::fuse::ClearStaleMounts(temp.root());
  }

  void Run(const std::vector<std::string>& arguments) {
    const storage_test::ToolResult result = storage_test::RunTool(arguments, temp.folder());
    // On failure, reports the tool's name, output and errors.
    ASSERT_EQ(result.exitCode, 0) << arguments[0] << ": " << result.output << result.errors;
  }

  testing_support::TempDevice temp;
  platform::Registry registry{temp.device()};
  CRegSettings settings{registry};
  std::unique_ptr<engine::CardEngine> engine;
  fs::path image;
};

TEST_F(StorageCardE2ETest, ACardMadeOnAStorageCardMountsFormatsItselfAndKeepsItsFiles) {
  // Before any card exists, the storage card and main memory are the positions offered.
  EXPECT_EQ(engine->StoragePositions(), (std::vector<std::u16string>{u"\\Storage Card", u"Main Memory"}));

  RecordingPrompt prompt;
  engine::NewCardRequest request{u"Travel", u"\\Storage Card\\", 8 * kMiB, u"MB", 0, u"secret"};
  const engine::CreateCardResult created = engine->Create(request, prompt);
  ASSERT_EQ(created.error, engine::CreateCardError::None);
  EXPECT_TRUE(prompt.asked.empty());
  const fs::path cardFile = temp.root() / "Storage Card" / "Velnor" / "Data" / "Travel.nbl";
  EXPECT_EQ(created.record.file, u"\\Storage Card\\Velnor\\Data\\Travel.nbl");
  // The card file holds its 8 MiB plus 1024 bytes.
  ASSERT_EQ(fs::file_size(cardFile), 8 * kMiB + 1024);
  EXPECT_TRUE(fs::exists(temp.root() / "Storage Card" / "Velnor" / "Data" / "Travel.sys"));

  PasswordPrompts prompts(u"secret");
  const engine::ListedCard card{u"Travel", created.record.file};
  ASSERT_EQ(engine->Mount(card, prompts), engine::MountResult::Mounted);
  const fs::path folder = temp.root() / "Travel";
  // Mounting puts a FUSE mount at a folder named after the card under the device root.
  ASSERT_TRUE(platform::storage::fuse::IsFuseMountPoint(folder));
  // The mounted card is no position for a new card.
  EXPECT_EQ(engine->StoragePositions(), (std::vector<std::u16string>{u"\\Storage Card", u"Main Memory"}));

  // 3 MiB plus 777 bytes, so the file ends partway into a cluster.
  const std::string photo = RandomText(3 * kMiB + 777, 11);
  const std::string note = "packed for the trip";
  ASSERT_TRUE(testing_support::WriteWithCalls(folder / "photo.raw", photo));
  fs::create_directory(folder / "Notes");
  ASSERT_TRUE(testing_support::WriteWithCalls(folder / "Notes" / "list.txt", note));
  EXPECT_EQ(testing_support::ReadFile(folder / "photo.raw"), photo);

  // A dismount and a mount in between show the files were written to the card, not only held by
  // the mount.
  ASSERT_EQ(engine->Dismount(u"Travel", prompts), engine::DismountResult::Dismounted);
  EXPECT_FALSE(platform::storage::fuse::IsFuseMountPoint(folder));
  ASSERT_EQ(engine->Mount(card, prompts), engine::MountResult::Mounted);
  EXPECT_EQ(testing_support::ReadFile(folder / "photo.raw"), photo);
  EXPECT_EQ(testing_support::ReadFile(folder / "Notes" / "list.txt"), note);
  ASSERT_EQ(engine->Dismount(u"Travel", prompts), engine::DismountResult::Dismounted);

  // Engine and host both let the image go before fsck.fat, which -n keeps from changing it, and
  // mdir read it directly.
  engine.reset();
  platform::DeviceHostClient(temp.device()).Stop();
  const storage_test::ToolResult check = storage_test::RunTool({"fsck.fat", "-n", image.string()}, temp.folder());
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  const storage_test::ToolResult listed =
      storage_test::RunTool({"mdir", "-a", "-i", image.string(), "::/Velnor/Data"}, temp.folder());
  // -a makes mdir list hidden files too, so the card file is found whatever its attributes.
  EXPECT_NE(listed.output.find("Travel.nbl"), std::string::npos) << listed.output;
}

}  // namespace
}  // namespace storagecard_test
