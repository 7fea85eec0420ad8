// Cards created on storage card images that are served as the device host serves them (mounted
// through FUSE at root/<name>, their sectors edited only while dismounted): the card file's
// length and header, the zeros a first mount needs, the partition mounted again on every path,
// a cancelled sector prompt, a storage card taken away part way, and a card that does not fit.
// After each, fsck.fat and mtools look at the image.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/CardCreation.h"
#include "engine/CardHeader.h"
#include "engine/storagecard/CardFileExtension.h"
#include "engine/storagecard/StorageCardFile.h"
#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/registry/Registry.h"
#include "skin/RegSettings.h"
#include "tests/engine/storagecard/CardImages.h"
#include "tests/engine/storagecard/FakeStorageManager.h"
#include "tests/engine/storagecard/StorageCardDoubles.h"
#include "tests/support/FaultInjectingDevice.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempDevice.h"

namespace storagecard_test {
namespace {

namespace fs = std::filesystem;
using engine::CreateCardError;

constexpr std::uint32_t kMiB = 1024 * 1024;
constexpr char kCardPath[] = "Velnor/Data/Photos.nbl";
constexpr std::u16string_view kCardFile = u"\\Storage Card\\Velnor\\Data\\Photos.nbl";

class StorageCardCreationTest : public ::testing::Test {
 protected:
  // The image as the storage card "Storage Card" of store DSK1:, through a device that can fail.
  void Insert(const CardImage& image) {
    faulty = std::make_shared<platform::storage::FaultInjectingDevice>(image.Open());
    manager->AddImageStore(u"DSK1:", u"Storage Card", faulty);
  }

  engine::CreateCardResult Create(std::uint32_t size, const std::u16string& password = u"") {
    engine::NewCardRequest request{u"Photos", u"\\Storage Card\\", size, u"MB", 600000, password};
    return engine::CreateCard(temp.device(), cards, storageCards, request, prompt, waits.Wait());
  }

  fs::path HostPath(std::u16string_view devicePath) { return *temp.device().Resolve(devicePath); }

  // Leaves the image to the tools: its volume is written out and let go.
  void Release() { manager->DismountAll(); }

  void ExpectCleanWithCardFile(const CardImage& image, std::size_t length) {
    const storage_test::ToolResult check = image.Check();
    EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
    const storage_test::ToolResult read = image.Read(kCardPath);
    EXPECT_EQ(read.exitCode, 0) << read.errors;
    EXPECT_EQ(read.output.size(), length);
  }

  testing_support::TempDevice temp;
  storage_test::Scratch scratch;
  platform::Registry registry{temp.device()};
  CRegSettings settings{registry};
  engine::CardListStore cards{registry, settings, temp.device()};
  std::unique_ptr<FakeStorageManager> manager = std::make_unique<FakeStorageManager>(temp.root());
  engine::StorageCardList storageCards{*manager};
  std::shared_ptr<platform::storage::FaultInjectingDevice> faulty;
  ScriptedPrompt prompt;
  WaitCounter waits;
};

struct CreationCase {
  ImagePlan plan;
  std::uint32_t size;
  std::u16string password;
};

class CreatesOnTheStorageCard : public StorageCardCreationTest,
                                public ::testing::WithParamInterface<CreationCase> {};

// The storage card's free clusters held a deleted file's bytes; the new card's head is zeros
// all the same, so its first mount takes it for a new disk.
TEST_P(CreatesOnTheStorageCard, WithItsFullLengthAndAHeadOfZeros) {
  const CreationCase& c = GetParam();
  const CardImage image(scratch, c.plan);
  std::mt19937 random(7);
  image.PutFile("old.bin", storage_test::RandomBytes(random, std::size_t{c.plan.kib} * 1024 / 2));
  image.DeleteFile("old.bin");
  Insert(image);

  const engine::CreateCardResult result = Create(c.size, c.password);
  ASSERT_EQ(result.error, CreateCardError::None) << platform::GetLastError();
  const std::uint32_t length = c.size + 1024;
  EXPECT_EQ(result.record.file, kCardFile);
  EXPECT_EQ(result.record.size, c.size);
  EXPECT_FALSE(result.record.mounted);
  EXPECT_EQ(result.record.passwordRequired, c.password.empty() ? 0u : 1u);
  EXPECT_TRUE(manager->IsMounted(u"DSK1:"));
  EXPECT_EQ(cards.ListAllCards(), (std::vector<engine::ListedCard>{{u"Photos", std::u16string(kCardFile)}}));

  const std::string bytes = testing_support::ReadFile(HostPath(kCardFile));
  ASSERT_EQ(bytes.size(), length);
  const auto header = engine::ReadCardHeader(temp.device(), kCardFile);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->header, (engine::CardHeader{length, 0, c.password.empty() ? 0u : 1u, 600000}));
  EXPECT_EQ(bytes.substr(16, 496), std::string(496, '\x01'));
  const std::size_t zeros = std::min<std::size_t>(c.size, engine::kNewCardHeadBytes);
  EXPECT_EQ(bytes.find_first_not_of('\0', 1024), zeros == c.size ? std::string::npos : 1024 + zeros);
  EXPECT_EQ(fs::exists(HostPath(u"\\Storage Card\\Velnor\\Data\\Photos.sys")), !c.password.empty());
  EXPECT_TRUE(prompt.asked.empty());

  Release();
  ExpectCleanWithCardFile(image, length);
  const storage_test::ToolResult listed = image.List("Velnor/Data");
  EXPECT_NE(listed.output.find(std::to_string(length)), std::string::npos) << listed.output;
}

INSTANTIATE_TEST_SUITE_P(
    Images, CreatesOnTheStorageCard,
    ::testing::Values(CreationCase{{"mkfs12", Maker::Mkfs, 12, 4096, 1024, {}}, 2 * kMiB, u""},
                      CreationCase{{"mkfs16", Maker::Mkfs, 16, 16384, 2048, {}}, 4 * kMiB, u"secret"},
                      CreationCase{{"mkfs32", Maker::Mkfs, 32, 40000, 512, {}}, 8 * kMiB, u""},
                      CreationCase{{"ours12", Maker::Formatter, 12, 2048, 512, {}}, kMiB, u"pw"},
                      CreationCase{{"ours16", Maker::Formatter, 16, 32768, 4096, {}}, 3 * kMiB / 2, u""},
                      CreationCase{{"ours32", Maker::Formatter, 32, 65536, 512, {}}, 6 * kMiB, u""},
                      // A card of size 0 is its header alone; nothing lies behind it to zero.
                      CreationCase{{"empty16", Maker::Mkfs, 16, 16384, 2048, {}}, 0, u""}),
    [](const ::testing::TestParamInfo<CreationCase>& tested) { return tested.param.plan.name; });

TEST_F(StorageCardCreationTest, CancelAtTheSectorPromptLeavesTheHeaderAndMountsAgain) {
  const CardImage image(scratch, {"cancel", Maker::Mkfs, 16, 16384, 2048, {}});
  Insert(image);
  // The partition's reads fail from the dismount on, until the user answers.
  bool dismounted = false;
  manager->beforeCall = [&](const std::string& call) {
    if (call == "DismountPartition") dismounted = true;
    if (dismounted && call == "DeviceIoControl") faulty->FailReadsAfter(0);
  };
  prompt.answer = [&](std::size_t) {
    manager->beforeCall = nullptr;
    faulty->Heal();
    return false;
  };
  EXPECT_EQ(Create(4 * kMiB).error, CreateCardError::StorageCardFailed);
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0].second, u"Read Sector");
  EXPECT_NE(prompt.asked[0].first.find(u"Reading from sector "), std::u16string::npos);
  EXPECT_EQ(waits.waits, 10u);
  EXPECT_TRUE(manager->IsMounted(u"DSK1:"));
  EXPECT_EQ(fs::file_size(HostPath(kCardFile)), 512u);
  EXPECT_TRUE(cards.ListAllCards().empty());
  Release();
  ExpectCleanWithCardFile(image, 512);
}

struct TakenAwayCase {
  const char* name;
  // Whether the card goes before this call (given its name and whether the card file exists).
  std::function<bool(const std::string& call, bool cardFileMade, int transfersSinceDismount)> when;
  bool cardFileLeft;
};

class TakenAwayTest : public StorageCardCreationTest, public ::testing::WithParamInterface<TakenAwayCase> {};

// The storage card goes between the enumeration and the end of the creation. The creation fails
// at once: no thousand tries, no question that Retry could never answer. Put back, the card
// mounts and is sound.
TEST_P(TakenAwayTest, FailsAtOnceAndTheCardIsSoundWhenPutBack) {
  const TakenAwayCase& c = GetParam();
  const CardImage image(scratch, {c.name, Maker::Mkfs, 16, 16384, 2048, {}});
  Insert(image);
  bool dismounted = false;
  bool gone = false;
  int transfers = 0;
  std::size_t callsWhenGone = 0;
  manager->beforeCall = [&](const std::string& call) {
    if (gone) return;
    if (call == "DismountPartition") dismounted = true;
    if (dismounted && call == "DeviceIoControl") ++transfers;
    if (c.when(call, fs::exists(temp.root() / "Storage Card" / "Velnor" / "Data" / "Photos.nbl"), transfers)) {
      manager->TakeAway(u"DSK1:");
      gone = true;
      callsWhenGone = manager->calls.size();
    }
  };
  EXPECT_EQ(Create(4 * kMiB).error, CreateCardError::StorageCardFailed);
  ASSERT_TRUE(gone);
  EXPECT_TRUE(prompt.asked.empty());
  EXPECT_EQ(waits.waits, 0u);
  const auto transfersAfter = std::count(manager->calls.begin() + static_cast<std::ptrdiff_t>(callsWhenGone) - 1,
                                         manager->calls.end(), "DeviceIoControl");
  EXPECT_LE(transfersAfter, 1);
  // Every dismount was followed by a mount.
  const auto dismount = std::find(manager->calls.begin(), manager->calls.end(), "DismountPartition");
  if (dismount != manager->calls.end()) {
    EXPECT_NE(std::find(dismount, manager->calls.end(), "MountPartition"), manager->calls.end());
  }
  EXPECT_TRUE(cards.ListAllCards().empty());

  manager->beforeCall = nullptr;
  manager->AddImageStore(u"DSK2:", u"Storage Card", image.Open());
  EXPECT_TRUE(manager->IsMounted(u"DSK2:"));
  EXPECT_EQ(fs::exists(temp.root() / "Storage Card" / "Velnor" / "Data" / "Photos.nbl"), c.cardFileLeft);
  Release();
  const storage_test::ToolResult check = image.Check();
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Moments, TakenAwayTest,
    ::testing::Values(
        TakenAwayCase{"BeforeAnythingIsWritten",
                      [](const std::string& call, bool, int) { return call == "DeviceIoControl"; }, false},
        TakenAwayCase{"AfterTheCardFileIsMade",
                      [](const std::string& call, bool made, int) { return made && call == "DeviceIoControl"; },
                      true},
        TakenAwayCase{"AtTheDismount", [](const std::string& call, bool, int) { return call == "DismountPartition"; },
                      true},
        // The disk information, the boot sector, the directory sector, then the FAT.
        TakenAwayCase{"WhileTheFatIsRead",
                      [](const std::string& call, bool, int transfers) {
                        return call == "DeviceIoControl" && transfers == 4;
                      },
                      true}),
    [](const ::testing::TestParamInfo<TakenAwayCase>& tested) { return tested.param.name; });

// The clusters a FAT12 image of 512-byte clusters has free, by its FAT.
std::uint32_t FreeClusters(const CardImage& image) {
  const std::vector<std::byte> bytes = image.Bytes();
  const Layout layout = ReadLayout(bytes);
  std::uint32_t free = 0;
  for (std::uint32_t cluster = 2; cluster <= layout.clusters + 1; ++cluster) {
    if (RawFatEntry(bytes, layout, 0, cluster) == 0) ++free;
  }
  return free;
}

// A card that does not fit leaves the storage card as it was: no folder, no key file, no card
// file, not a cluster taken.
TEST_F(StorageCardCreationTest, ACardThatDoesNotFitWritesNothing) {
  const CardImage image(scratch, {"full", Maker::Mkfs, 12, 1024, 512, {}});
  const std::vector<std::byte> before = image.Bytes();
  const Layout layout = ReadLayout(before);
  Insert(image);

  EXPECT_EQ(Create(2 * kMiB, u"pw").error, CreateCardError::StorageCardFull);
  EXPECT_FALSE(fs::exists(temp.root() / "Storage Card" / "Velnor"));
  EXPECT_TRUE(manager->IsMounted(u"DSK1:"));
  EXPECT_TRUE(cards.ListAllCards().empty());
  // Straight to the storage card, too: no card file is left behind.
  ASSERT_TRUE(storageCards.EnumerateStorageCards());
  fs::create_directories(temp.root() / "Storage Card" / "Velnor" / "Data");
  platform::SetLastError(0);
  EXPECT_FALSE(engine::CreateCardFileOnStorageCard(temp.device(), storageCards, kCardFile, 2 * kMiB + 1024, false, 0,
                                                   prompt, waits.Wait()));
  EXPECT_EQ(platform::GetLastError(), engine::kErrorDiskFull);
  EXPECT_FALSE(fs::exists(HostPath(kCardFile)));
  fs::remove_all(temp.root() / "Storage Card" / "Velnor");
  storageCards.ReleaseStorageCards();
  Release();

  // FAT12 keeps no mark of its own in the FAT: the copies are byte for byte as they were.
  const std::vector<std::byte> after = image.Bytes();
  EXPECT_TRUE(FatCopy(after, layout, 0) == FatCopy(before, layout, 0));
  EXPECT_TRUE(FatCopy(after, layout, 1) == FatCopy(before, layout, 1));
  EXPECT_NE(image.List("Velnor").exitCode, 0);
  const storage_test::ToolResult check = image.Check();
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

// The card file, its two folders and one cluster for a growing folder: a card that takes
// exactly the free clusters is made, one of 512 bytes more is refused.
TEST_F(StorageCardCreationTest, ACardThatJustFitsIsMade) {
  const CardImage image(scratch, {"fits", Maker::Mkfs, 12, 1024, 512, {}});
  const std::uint32_t free = FreeClusters(image);
  const std::uint32_t size = (free - 3) * 512 - 1024;
  Insert(image);
  EXPECT_EQ(Create(size + 512).error, CreateCardError::StorageCardFull);
  ASSERT_EQ(Create(size).error, CreateCardError::None);
  EXPECT_EQ(fs::file_size(HostPath(kCardFile)), size + 1024u);
  Release();
  ExpectCleanWithCardFile(image, size + 1024);
  EXPECT_EQ(FreeClusters(image), 1u);
}

// A store listed under a device name that is no disk's is no storage card: its folder is taken
// as main memory, and the card file stays at its 512-byte header.
TEST_F(StorageCardCreationTest, AStoreThatIsNoDiskIsMainMemory) {
  const CardImage image(scratch, {"nodisk", Maker::Mkfs, 16, 16384, 2048, {}});
  manager->AddImageStore(u"HSK1:", u"Storage Card", image.Open());
  const engine::CreateCardResult result = Create(kMiB);
  ASSERT_EQ(result.error, CreateCardError::None);
  EXPECT_EQ(fs::file_size(HostPath(kCardFile)), 512u);
  EXPECT_EQ(engine::ReadCardHeader(temp.device(), kCardFile)->header.size, kMiB);
  EXPECT_EQ(std::count(manager->calls.begin(), manager->calls.end(), "DismountPartition"), 0);
}

TEST_F(StorageCardCreationTest, MainMemoryStaysMainMemory) {
  const CardImage image(scratch, {"beside", Maker::Mkfs, 16, 16384, 2048, {}});
  Insert(image);
  engine::NewCardRequest request{u"Local", u"\\", kMiB, u"MB", 0, u""};
  ASSERT_EQ(engine::CreateCard(temp.device(), cards, storageCards, request, prompt, waits.Wait()).error,
            CreateCardError::None);
  EXPECT_EQ(fs::file_size(temp.root() / "Velnor" / "Data" / "Local.nbl"), 512u);
  EXPECT_FALSE(fs::exists(temp.root() / "Storage Card" / "Velnor"));
  EXPECT_EQ(std::count(manager->calls.begin(), manager->calls.end(), "DismountPartition"), 0);
}

// Straight to the storage card: an existing file is used as it is, and a path on no storage
// card is none of this function's business.
TEST_F(StorageCardCreationTest, AnExistingFileIsLeftAsItIs) {
  const CardImage image(scratch, {"existing", Maker::Mkfs, 16, 16384, 2048, {}});
  Insert(image);
  ASSERT_TRUE(storageCards.EnumerateStorageCards());
  fs::create_directories(temp.root() / "Storage Card" / "Velnor" / "Data");
  ASSERT_TRUE(testing_support::WriteWithCalls(HostPath(kCardFile), "an old card"));
  EXPECT_TRUE(engine::CreateCardFileOnStorageCard(temp.device(), storageCards, kCardFile, kMiB + 1024, false, 0, prompt,
                                                  waits.Wait()));
  EXPECT_EQ(testing_support::ReadFile(HostPath(kCardFile)), "an old card");
  EXPECT_TRUE(engine::CreateCardFileOnStorageCard(temp.device(), storageCards, u"\\Elsewhere\\Velnor\\Data\\X.nbl",
                                                  kMiB + 1024, false, 0, prompt, waits.Wait()));
  EXPECT_FALSE(fs::exists(temp.root() / "Elsewhere"));
  EXPECT_EQ(std::count(manager->calls.begin(), manager->calls.end(), "DismountPartition"), 0);
  // Creation itself refuses the existing card file before it writes anything.
  EXPECT_EQ(Create(kMiB).error, CreateCardError::AlreadyExists);
}

}  // namespace
}  // namespace storagecard_test
