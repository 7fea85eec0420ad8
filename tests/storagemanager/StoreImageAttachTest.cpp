// Storage card images attached and detached while the real device host runs: the store and its
// folder come and go at once, the other stores keep their device names, what was written
// reaches the image, and an image under a mounted card stays until that card is dismounted.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/devhost/StorageApi.h"
#include "platform/storage/fuse/MountPoint.h"
#include "tests/storage/ToolRunner.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
using platform::storage::fuse::IsFuseMountPoint;
using testing_support::ReadFile;
using testing_support::WriteWithCalls;

// The device's codes for a volume the manager does not recognise and for a resource in use.
constexpr std::uint32_t kErrorUnrecognizedVolume = 1005;
constexpr std::uint32_t kErrorBusy = 170;

using StoreList = std::vector<std::pair<std::u16string, std::u16string>>;  // device name, store name

class StoreImageAttachTest : public ::testing::Test {
 protected:
  // Stops the host even after a failure; it unmounts everything, and no mount may stay behind.
  void TearDown() override {
    Ctl({"dismount", "all"});
    host.Stop();
    for (const fs::directory_entry& entry : fs::directory_iterator(temp.root())) {
      EXPECT_FALSE(IsFuseMountPoint(entry.path())) << entry.path();
    }
    platform::storage::fuse::ClearStaleMounts(temp.root());
  }

  // A FAT image of that many KiB in stores/, made by mkfs.fat.
  fs::path MakeImage(const std::string& name, int kib) {
    const fs::path image = temp.device().stores() / (name + ".img");
    const storage_test::ToolResult made =
        storage_test::RunTool({"mkfs.fat", "-C", image.string(), std::to_string(kib)}, temp.folder());
    EXPECT_EQ(made.exitCode, 0) << made.errors;
    return image;
  }

  testing_support::ProgramResult Ctl(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--device", temp.folder().string()};
    all.insert(all.end(), args.begin(), args.end());
    return testing_support::RunProgram(testing_support::InstalledProgram("velnorctl"), all);
  }

  // Every store the host has, in its order.
  StoreList Stores() {
    StoreList stores;
    platform::STOREINFO info{};
    info.cbSize = sizeof(info);
    const platform::UniqueStorageHandle search(client, client.FindFirstStore(&info),
                                               platform::UniqueStorageHandle::Kind::StoreSearch);
    for (bool found = search.isValid(); found; found = client.FindNextStore(search.get(), &info)) {
      stores.emplace_back(info.szDeviceName, info.szStoreName);
    }
    return stores;
  }

  fs::path Folder(const std::string& name) const { return temp.root() / name; }

  bool FsckClean(const fs::path& image) {
    const storage_test::ToolResult checked = storage_test::RunTool({"fsck.fat", "-n", image.string()}, temp.folder());
    EXPECT_EQ(checked.exitCode, 0) << checked.output << checked.errors;
    return checked.exitCode == 0;
  }

  testing_support::TempDevice temp;
  platform::DeviceHostClient host{temp.device()};
  platform::StorageClient client{temp.device()};
};

TEST_F(StoreImageAttachTest, ImagesPutInWhileTheHostRunsComeAndGoAtOnceAndTheOthersKeepTheirNames) {
  const fs::path alpha = MakeImage("Alpha", 4096);
  ASSERT_TRUE(host.EnsureRunning());
  ASSERT_EQ(Stores(), (StoreList{{u"DSK1:", u"Alpha"}}));
  MakeImage("Beta", 8192);
  MakeImage("Gamma", 2048);
  // Put there, not yet attached: the host took only what it found at its start.
  EXPECT_EQ(Stores(), (StoreList{{u"DSK1:", u"Alpha"}}));
  EXPECT_FALSE(fs::exists(Folder("Beta")));

  // Found without regard to case, under the store's own name; a second attach is the first.
  const auto beta = host.AttachStoreImage(u"beta");
  ASSERT_TRUE(beta) << beta.error().text;
  EXPECT_EQ(*beta, u"DSK2:");
  EXPECT_TRUE(IsFuseMountPoint(Folder("Beta")));
  const auto again = host.AttachStoreImage(u"Beta");
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_EQ(*again, u"DSK2:");
  EXPECT_EQ(Stores(), (StoreList{{u"DSK1:", u"Alpha"}, {u"DSK2:", u"Beta"}}));
  ASSERT_TRUE(WriteWithCalls(Folder("Alpha") / "Written before the detach.txt", "kept on the image"));
  ASSERT_TRUE(WriteWithCalls(Folder("Beta") / "beta.txt", "on beta"));

  // A program's handle on the store that goes answers that it is gone.
  const platform::UniqueStorageHandle alphaStore(client, client.OpenStore(u"DSK1:"));
  ASSERT_TRUE(alphaStore.isValid());
  const auto detached = host.DetachStoreImage(u"Alpha");
  ASSERT_TRUE(detached) << detached.error().text;
  EXPECT_FALSE(fs::exists(Folder("Alpha")));
  EXPECT_EQ(Stores(), (StoreList{{u"DSK2:", u"Beta"}}));
  platform::STOREINFO info{};
  info.cbSize = sizeof(info);
  EXPECT_FALSE(client.GetStoreInfo(alphaStore.get(), &info));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
  EXPECT_TRUE(host.DetachStoreImage(u"Alpha"));  // not attached: nothing to do
  // Unmounted clean, with the file in it: whatever the volume held reached the image.
  EXPECT_TRUE(FsckClean(alpha));

  // The freed name goes to the next image; Beta keeps its own.
  const auto gamma = host.AttachStoreImage(u"Gamma");
  ASSERT_TRUE(gamma) << gamma.error().text;
  EXPECT_EQ(*gamma, u"DSK1:");
  const auto alphaAgain = host.AttachStoreImage(u"Alpha");
  ASSERT_TRUE(alphaAgain) << alphaAgain.error().text;
  EXPECT_EQ(*alphaAgain, u"DSK3:");
  EXPECT_EQ(Stores(), (StoreList{{u"DSK2:", u"Beta"}, {u"DSK1:", u"Gamma"}, {u"DSK3:", u"Alpha"}}));
  EXPECT_EQ(ReadFile(Folder("Alpha") / "Written before the detach.txt"), "kept on the image");
  EXPECT_EQ(ReadFile(Folder("Beta") / "beta.txt"), "on beta");
}

TEST_F(StoreImageAttachTest, AnImageThatCannotBeShownIsRefusedAndNothingOfItKept) {
  ASSERT_TRUE(host.EnsureRunning());
  std::ofstream(temp.device().stores() / "Blank.img", std::ios::binary) << std::string(1 << 20, '\0');
  MakeImage("Busy", 2048);
  fs::create_directory(Folder("Busy"));
  std::ofstream(Folder("Busy") / "mine.txt") << "mine";
  MakeImage("Escape", 2048);

  struct Case {
    std::u16string name;
    std::uint32_t code;
    std::string words;
  };
  const Case cases[] = {
      {u"Nowhere", platform::ERROR_FILE_NOT_FOUND, "no storage card image"},
      // A name is looked for among the images, never made into a path.
      {u"../stores/Escape", platform::ERROR_FILE_NOT_FOUND, "no storage card image"},
      {u"Blank", kErrorUnrecognizedVolume, "no FAT volume"},
      {u"Busy", platform::ERROR_ALREADY_EXISTS, "is taken"},
  };
  for (const Case& c : cases) {
    const auto attached = host.AttachStoreImage(c.name);
    ASSERT_FALSE(attached) << platform::Utf16ToUtf8(c.name);
    EXPECT_EQ(attached.error().lastError, c.code) << platform::Utf16ToUtf8(c.name);
    EXPECT_NE(attached.error().text.find(c.words), std::string::npos) << attached.error().text;
  }
  EXPECT_EQ(Stores(), StoreList{});
  EXPECT_FALSE(fs::exists(Folder("Blank")));
  EXPECT_FALSE(IsFuseMountPoint(Folder("Busy")));
  EXPECT_EQ(ReadFile(Folder("Busy") / "mine.txt"), "mine");
  // The folder cleared, the same image attaches.
  fs::remove_all(Folder("Busy"));
  const auto busy = host.AttachStoreImage(u"Busy");
  ASSERT_TRUE(busy) << busy.error().text;
  EXPECT_EQ(*busy, u"DSK1:");
}

TEST_F(StoreImageAttachTest, AStorageCardStaysWhileACardWhoseFileLiesOnItIsMounted) {
  const fs::path image = MakeImage("Storage Card", 8192);
  MakeImage("Spare", 2048);
  ASSERT_EQ(Ctl({"create", "Trip", "--size", "2"}).exitCode, 0);
  ASSERT_EQ(Ctl({"create", "Home", "--size", "1"}).exitCode, 0);
  ASSERT_TRUE(host.EnsureRunning());
  // The card file moved onto the storage card, and mounted from there by the card engine.
  fs::create_directories(Folder("Storage Card") / "Cards");
  fs::copy_file(temp.root() / "Velnor" / "Data" / "Trip.nbl", Folder("Storage Card") / "Cards" / "Away.nbl");
  ASSERT_EQ(Ctl({"add", "\\Storage Card\\Cards\\Away.nbl"}).exitCode, 0);
  const testing_support::ProgramResult mounted = Ctl({"mount", "Away"});
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err;
  ASSERT_EQ(Ctl({"mount", "Home"}).exitCode, 0);
  ASSERT_TRUE(WriteWithCalls(Folder("Away") / "ticket.txt", "inside the card"));
  const StoreList before = Stores();

  // In any letter case the storage card is the one under the card.
  for (const std::u16string name : {u"Storage Card", u"STORAGE CARD"}) {
    const auto refused = host.DetachStoreImage(name);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().lastError, kErrorBusy);
    EXPECT_NE(refused.error().text.find("Away"), std::string::npos) << refused.error().text;
    EXPECT_NE(refused.error().text.find("dismount it first"), std::string::npos) << refused.error().text;
  }
  EXPECT_EQ(Stores(), before);
  EXPECT_TRUE(IsFuseMountPoint(Folder("Storage Card")));
  EXPECT_EQ(ReadFile(Folder("Away") / "ticket.txt"), "inside the card");
  // A card in main memory holds no storage card.
  EXPECT_TRUE(host.DetachStoreImage(u"Spare"));

  ASSERT_EQ(Ctl({"dismount", "Away"}).exitCode, 0);
  const auto detached = host.DetachStoreImage(u"Storage Card");
  ASSERT_TRUE(detached) << detached.error().text;
  EXPECT_FALSE(fs::exists(Folder("Storage Card")));
  EXPECT_TRUE(IsFuseMountPoint(Folder("Home")));
  EXPECT_TRUE(FsckClean(image));
}

}  // namespace
