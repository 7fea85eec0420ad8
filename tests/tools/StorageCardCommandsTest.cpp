// velnorctl storage-card add, list and remove end to end: the real program, the real device host
// and its mounts, and the images checked by fsck.fat and read by mtools.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/devhost/DeviceHostClient.h"
#include "platform/storage/fuse/MountPoint.h"
#include "tests/storage/ToolRunner.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
using platform::storage::fuse::IsFuseMountPoint;
using testing_support::ProgramResult;

// Unlike the other tool tests, this one keeps one host client as a member so tests can start, stop
// and query the same host.
class StorageCardCommandsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Ctl({"dismount", "all"});
    // Runs after dismount all, so no card on a storage card is still mounted when the host lets go
    // of the images.
    host.Stop();
    for (const fs::directory_entry& entry : fs::directory_iterator(temp.root())) {
      EXPECT_FALSE(IsFuseMountPoint(entry.path())) << entry.path();
    }
    // Clears any mount left after a failure before TempDevice removes the folder.
    platform::storage::fuse::ClearStaleMounts(temp.root());
  }

  // No standard input: storage-card commands ask for no password, and a question with no terminal
  // must be refused.
  ProgramResult Ctl(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--device", temp.folder().string()};
    all.insert(all.end(), args.begin(), args.end());
    return testing_support::RunProgram(testing_support::InstalledProgram("velnorctl"), all);
  }
  // Storage card images are kept as <name>.img in the device's stores folder, outside the root
  // where they are mounted.
  fs::path Image(const std::string& name) const { return temp.folder() / "stores" / (name + ".img"); }
  fs::path Folder(const std::string& name) const { return temp.root() / name; }
  storage_test::ToolResult Tool(const std::vector<std::string>& arguments) {
    return storage_test::RunTool(arguments, temp.folder());
  }
  // The names in stores/, whatever they are.
  std::vector<std::string> StoreFolder() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp.folder() / "stores")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The line of `storage-card list` for that storage card, each run of blanks made one.
  std::optional<std::string> ListLine(const std::string& name) {
    const ProgramResult list = Ctl({"storage-card", "list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    std::size_t at = 0;
    while (at < list.out.size()) {
      const std::size_t end = list.out.find('\n', at);
      std::string line = list.out.substr(at, end - at);
      // std::unique with this predicate drops the second blank of every pair of neighbouring
      // blanks, so "Live    16.0 MB" becomes "Live 16.0 MB" and the column layout does not matter.
      line.erase(std::unique(line.begin(), line.end(), [](char a, char b) { return a == ' ' && b == ' '; }), line.end());
      // A match must start at column 0 and be followed by a blank. This way "Storage Card" does
      // not also match a name it is only the beginning of.
      if (line.rfind(name + " ", 0) == 0) return line;
      // The last line may have no newline. find then gives npos and the loop ends after that line.
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return std::nullopt;
  }

  testing_support::TempDevice temp;
  // Declared after temp so it is built from the device that temp has already set up.
  platform::DeviceHostClient host{temp.device()};
};

// One storage card to add: the requested size and --fat, the FAT type fsck.fat must report, and
// the size text the list must show.
struct Added {
  std::string name;
  std::string megabytes;
  std::string fat;   // --fat; empty: chosen by the size
  std::string bits;  // the FAT type the volume has
  std::string sizeText;
};

TEST_F(StorageCardCommandsTest, AddedStorageCardsOfEveryTypeAreCleanReadableListedAndMountedByTheHost) {
  // BySize gives no --fat, so the 4 MB size chooses FAT12 on its own. Each explicit type is given
  // a size inside its own range.
  const std::vector<Added> offline{
      {"Twelve", "8", "12", "12", "8.0 MB"},
      {"Sixteen", "64", "16", "16", "64.0 MB"},
      {"Thirty Two", "40", "32", "32", "40.0 MB"},
      {"BySize", "4", "", "12", "4.0 MB"},
  };
  // No host runs: the images are made, and the host takes them when it starts.
  for (const Added& card : offline) {
    std::vector<std::string> args{"storage-card", "add", card.name, "--size", card.megabytes};
    if (!card.fat.empty()) args.insert(args.end(), {"--fat", card.fat});
    const ProgramResult added = Ctl(args);
    ASSERT_EQ(added.exitCode, 0) << card.name << ": " << added.err;
    // add prints the folder the storage card will be mounted at.
    EXPECT_EQ(added.out, Folder(card.name).string() + "\n");
    // 8 MB << 20 gives 8388608 bytes, and the image must have exactly that length.
    const std::uint64_t bytes = std::stoull(card.megabytes) << 20;
    EXPECT_EQ(fs::file_size(Image(card.name)), bytes);
    struct stat status {};
    ASSERT_EQ(::stat(Image(card.name).c_str(), &status), 0);
    // st_blocks counts 512-byte units. Fewer than half the length actually allocated means the
    // image was made sparse and not written out in full.
    EXPECT_LT(static_cast<std::uint64_t>(status.st_blocks) * 512, bytes / 2) << card.name << " is not sparse";
    const storage_test::ToolResult checked = Tool({"fsck.fat", "-n", "-v", Image(card.name).string()});
    EXPECT_EQ(checked.exitCode, 0) << card.name << ": " << checked.output << checked.errors;
    // With -v, fsck.fat reports the FAT width as "<n> bit entries", which must match the expected
    // type.
    EXPECT_NE(checked.output.find(card.bits + " bit entries"), std::string::npos) << checked.output;
    // mtools reads the image directly, so the volume must be readable by another FAT
    // implementation.
    const storage_test::ToolResult listed = Tool({"mdir", "-i", Image(card.name).string(), "::/"});
    EXPECT_EQ(listed.exitCode, 0) << card.name << ": " << listed.errors;
    const std::optional<std::string> line = ListLine(card.name);
    ASSERT_TRUE(line) << card.name;
    EXPECT_NE(line->find(card.sizeText), std::string::npos) << *line;
    EXPECT_NE(line->find("FAT" + card.bits), std::string::npos) << *line;
  }
  // Adding with no host running must not start one.
  EXPECT_FALSE(host.IsRunning());
  // Nothing but the images: no half-made file stays beside them.
  EXPECT_EQ(StoreFolder(), (std::vector<std::string>{"BySize.img", "Sixteen.img", "Thirty Two.img", "Twelve.img"}));

  // Starting the host mounts every image already in stores.
  ASSERT_EQ(Ctl({"devhost", "start"}).exitCode, 0);
  for (const Added& card : offline) {
    EXPECT_TRUE(IsFuseMountPoint(Folder(card.name))) << card.name;
    const std::optional<std::string> line = ListLine(card.name);
    ASSERT_TRUE(line) << card.name;
    // While mounted, the list shows a DSK entry for each storage card.
    EXPECT_NE(line->find("DSK"), std::string::npos) << *line;
  }

  // With the host running, a new one is there at once.
  const ProgramResult live = Ctl({"storage-card", "add", "Live", "--size", "16", "--fat", "16"});
  ASSERT_EQ(live.exitCode, 0) << live.err;
  ASSERT_TRUE(IsFuseMountPoint(Folder("Live")));
  std::optional<std::string> line = ListLine("Live");
  ASSERT_TRUE(line);
  // Added while the host runs, the storage card is mounted at once and listed with its full size
  // free.
  EXPECT_NE(line->find("Live 16.0 MB 16.0 MB free FAT16 DSK5:"), std::string::npos) << *line;
  ASSERT_TRUE(testing_support::WriteWithCalls(Folder("Live") / "Holiday notes.txt", std::string(300000, 'n')));
  line = ListLine("Live");
  ASSERT_TRUE(line);
  // 300000 bytes, about 0.29 MB, bring the free figure, shown to one decimal, from 16.0 to 15.7
  // MB.
  EXPECT_NE(line->find("Live 16.0 MB 15.7 MB free FAT16 DSK5:"), std::string::npos) << *line;

  // Stopped, the host leaves every volume clean, and other tools read what it wrote.
  ASSERT_TRUE(host.Stop());
  // Each image, including Live, on which the host wrote a file, must check clean once the host has
  // stopped.
  for (const std::string name : {"Twelve", "Sixteen", "Thirty Two", "BySize", "Live"}) {
    const storage_test::ToolResult checked = Tool({"fsck.fat", "-n", Image(name).string()});
    EXPECT_EQ(checked.exitCode, 0) << name << ": " << checked.output << checked.errors;
  }
  const storage_test::ToolResult listed = Tool({"mdir", "-i", Image("Live").string(), "::/"});
  EXPECT_NE(listed.output.find("Holiday notes.txt"), std::string::npos) << listed.output;
  // Listed without a host, from the images themselves.
  line = ListLine("Live");
  ASSERT_TRUE(line);
  // With no host, the list reads the images. "-" stands where the DSK entry was, since nothing is
  // mounted.
  EXPECT_NE(line->find("Live 16.0 MB 15.7 MB free FAT16 -"), std::string::npos) << *line;
  EXPECT_FALSE(host.IsRunning());
}

TEST_F(StorageCardCommandsTest, RefusesWhatCannotBeAStorageCardWithClearMessagesAndMakesNothing) {
  // A storage card, a plain folder and a card are set up first, so that names clashing with each
  // kind can be tried.
  ASSERT_EQ(Ctl({"storage-card", "add", "Storage Card", "--size", "8"}).exitCode, 0);
  fs::create_directory(Folder("Documents"));
  ASSERT_EQ(Ctl({"create", "Photos", "--size", "1"}).exitCode, 0);

  struct Refusal {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string badName = "A storage card name has 1 to 30 characters";
  // Sizes are checked against each FAT type's range (FAT12 1–127, FAT16 3–2047, FAT32 33–32768
  // MB). There is an overall 1–32768 MB range and a whole-megabyte rule. Names are refused for
  // FAT-illegal characters, a trailing dot or blank, an empty name, more than 30 characters, or
  // the reserved name. Names are also refused if a storage card (in any case), a root folder or a
  // listed card already has them.
  const Refusal refusals[] = {
      // Sizes a type cannot hold name the sizes it can.
      {{"Big", "--size", "200", "--fat", "12"}, "FAT12 cannot hold 200 MB: a FAT12 storage card has from 1 to 127 MB."},
      {{"Tiny", "--size", "2", "--fat", "16"}, "FAT16 cannot hold 2 MB: a FAT16 storage card has from 3 to 2047 MB."},
      {{"Huge", "--size", "4096", "--fat", "16"}, "a FAT16 storage card has from 3 to 2047 MB."},
      {{"Small", "--size", "32", "--fat", "32"}, "FAT32 cannot hold 32 MB: a FAT32 storage card has from 33 to 32768 MB."},
      {{"Odd", "--size", "8", "--fat", "24"}, "The FAT type must be 12, 16 or 32 (--fat)."},
      {{"Zero", "--size", "0"}, "The size must be from 1 to 32768 MB (--size MB)."},
      {{"Over", "--size", "32769"}, "The size must be from 1 to 32768 MB (--size MB)."},
      {{"NoSize"}, "The size must be from 1 to 32768 MB (--size MB)."},
      {{"Half", "--size", "1.5"}, "The size must be a whole number of megabytes."},
      // Names a FAT folder cannot carry, or that the device keeps for itself.
      {{"a/b", "--size", "4"}, badName},
      {{"a:b", "--size", "4"}, badName},
      {{"..", "--size", "4"}, badName},
      {{"ends in a dot.", "--size", "4"}, badName},
      {{"ends in a blank ", "--size", "4"}, badName},
      {{"", "--size", "4"}, badName},
      {{"line\nbreak", "--size", "4"}, badName},
      {{std::string(31, 'x'), "--size", "4"}, badName},
      {{"velnor", "--size", "4"}, badName},
      // Names taken already.
      {{"storage card", "--size", "4"}, "A storage card named storage card exists already."},
      {{"Documents", "--size", "4"}, "The name Documents is taken by a folder in the device's root."},
      {{"Photos", "--size", "4"}, "A card named Photos is listed"},
  };
  for (const Refusal& refusal : refusals) {
    std::vector<std::string> args{"storage-card", "add"};
    args.insert(args.end(), refusal.args.begin(), refusal.args.end());
    const ProgramResult result = Ctl(args);
    // args[0] is the refused name, which labels the failure.
    EXPECT_EQ(result.exitCode, 1) << refusal.args[0];
    EXPECT_NE(result.err.find(refusal.message), std::string::npos) << refusal.args[0] << ": " << result.err;
  }
  // None of the refusals left an image behind, not even a partial one.
  EXPECT_EQ(StoreFolder(), std::vector<std::string>{"Storage Card.img"});
  // A name of 30 characters is fine.
  EXPECT_EQ(Ctl({"storage-card", "add", std::string(30, 'x'), "--size", "1"}).exitCode, 0);

  // Wrong sub-commands and missing arguments are usage errors with exit code 2 and the usage line,
  // not refusals with 1.
  for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
           {"storage-card"}, {"storage-card", "eject"}, {"storage-card", "list", "x"}, {"storage-card", "remove"}}) {
    const ProgramResult result = Ctl(wrong);
    EXPECT_EQ(result.exitCode, 2) << wrong.back();
    EXPECT_NE(result.err.find("storage-card add NAME --size MB [--fat 12|16|32]"), std::string::npos) << result.err;
  }
}

TEST_F(StorageCardCommandsTest, RemoveIsRefusedWhileACardOnItIsMountedAndTheImageStays) {
  ASSERT_EQ(Ctl({"storage-card", "add", "Storage Card", "--size", "16"}).exitCode, 0);
  ASSERT_EQ(Ctl({"storage-card", "add", "Spare", "--size", "4"}).exitCode, 0);
  ASSERT_EQ(Ctl({"create", "Trip", "--size", "2"}).exitCode, 0);
  ASSERT_EQ(Ctl({"devhost", "start"}).exitCode, 0);
  // This folder is inside the mounted storage card, so the card copied there lives on the image
  // that the test then tries to remove.
  fs::create_directories(Folder("Storage Card") / "Cards");
  fs::copy_file(temp.root() / "Velnor" / "Data" / "Trip.nbl", Folder("Storage Card") / "Cards" / "Away.nbl");
  // The card is added by its device path on the storage card and mounted without a password, since
  // Trip was created without one.
  ASSERT_EQ(Ctl({"add", "\\Storage Card\\Cards\\Away.nbl"}).exitCode, 0);
  ASSERT_EQ(Ctl({"mount", "Away"}).exitCode, 0);
  ASSERT_TRUE(testing_support::WriteWithCalls(Folder("Away") / "ticket.txt", "inside the card"));

  // The storage card is named here in other case. The refusal names the mounted card on it, and
  // nothing changes: the image, the mount, the card's file and the list entry all remain.
  const ProgramResult refused = Ctl({"storage-card", "remove", "storage card", "--yes"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("The storage card Storage Card was not removed: the card Away on it is mounted"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("dismount it first"), std::string::npos) << refused.err;
  EXPECT_TRUE(fs::exists(Image("Storage Card")));
  EXPECT_TRUE(IsFuseMountPoint(Folder("Storage Card")));
  EXPECT_EQ(testing_support::ReadFile(Folder("Away") / "ticket.txt"), "inside the card");
  EXPECT_TRUE(ListLine("Storage Card"));

  // An unknown name is refused with exit code 1.
  const ProgramResult nobody = Ctl({"storage-card", "remove", "Nobody", "--yes"});
  EXPECT_EQ(nobody.exitCode, 1);
  EXPECT_NE(nobody.err.find("No storage card named Nobody."), std::string::npos) << nobody.err;

  ASSERT_EQ(Ctl({"dismount", "Away"}).exitCode, 0);
  // Its files go with it: a script that did not say --yes is not asked, and nothing goes.
  const ProgramResult unconfirmed = Ctl({"storage-card", "remove", "Storage Card"});
  EXPECT_EQ(unconfirmed.exitCode, 1);
  EXPECT_NE(unconfirmed.err.find("Not removed (--yes removes without asking)."), std::string::npos)
      << unconfirmed.err;
  EXPECT_TRUE(fs::exists(Image("Storage Card")));
  EXPECT_TRUE(ListLine("Storage Card"));

  // With --yes the image, its mount folder and its list entry all go.
  const ProgramResult removed = Ctl({"storage-card", "remove", "Storage Card", "--yes"});
  ASSERT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_FALSE(fs::exists(Image("Storage Card")));
  EXPECT_FALSE(fs::exists(Folder("Storage Card")));
  EXPECT_FALSE(ListLine("Storage Card"));

  // With no host running, one is started to let go of the image first.
  ASSERT_TRUE(host.Stop());
  // The host is stopped. The remove must still succeed, and leave neither image nor folder.
  const ProgramResult offline = Ctl({"storage-card", "remove", "Spare", "--yes"});
  ASSERT_EQ(offline.exitCode, 0) << offline.err;
  EXPECT_FALSE(fs::exists(Image("Spare")));
  EXPECT_FALSE(fs::exists(Folder("Spare")));
}

}  // namespace

namespace {

// velnorctl create --on: the card file gets its whole length on the storage card at once, the
// storage card stays clean for fsck.fat and mtools, and the card mounts and keeps its files.
TEST_F(StorageCardCommandsTest, CreateOnAStorageCardMakesACardThatMountsAndLeavesTheStorageCardClean) {
  // A 64 MB FAT16 storage card, mounted by the host, for the card to be created on.
  ASSERT_EQ(Ctl({"storage-card", "add", "Storage Card", "--size", "64", "--fat", "16"}).exitCode, 0);
  ASSERT_EQ(Ctl({"devhost", "start"}).exitCode, 0);

  // --on matches the storage card's name without regard to case. The card gets a 10-minute
  // time-out.
  const ProgramResult created =
      Ctl({"create", "Trip", "--size", "8", "--on", "storage card", "--timeout", "10"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  // The output is the new card file's device path, with backslashes, under the storage card.
  EXPECT_EQ(created.out, "\\Storage Card\\Velnor\\Data\\Trip.nbl\n");
  const fs::path cardFile = Folder("Storage Card") / "Velnor" / "Data" / "Trip.nbl";
  // The full length, 8388608 volume bytes plus the 1024-byte header, is there right after create,
  // before any mount.
  EXPECT_EQ(fs::file_size(cardFile), (8u << 20) + 1024);

  ASSERT_EQ(Ctl({"mount", "Trip"}).exitCode, 0);
  ASSERT_TRUE(testing_support::WriteWithCalls(Folder("Trip") / "ticket.txt", "inside the card"));
  ASSERT_EQ(Ctl({"dismount", "Trip"}).exitCode, 0);
  ASSERT_EQ(Ctl({"mount", "Trip"}).exitCode, 0);
  EXPECT_EQ(testing_support::ReadFile(Folder("Trip") / "ticket.txt"), "inside the card");
  ASSERT_EQ(Ctl({"dismount", "Trip"}).exitCode, 0);

  // Refusals change nothing: a storage card the device does not have, and a card larger than
  // the storage card's free space.
  const ProgramResult unknown = Ctl({"create", "Elsewhere", "--size", "1", "--on", "Nowhere"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("No storage card named Nowhere; the device has Storage Card."), std::string::npos)
      << unknown.err;
  // 200 MB cannot fit on the 64 MB storage card. No partial card file may be left.
  const ProgramResult full = Ctl({"create", "Huge", "--size", "200", "--on", "Storage Card"});
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_NE(full.err.find("has too little free space"), std::string::npos) << full.err;
  EXPECT_FALSE(fs::exists(Folder("Storage Card") / "Velnor" / "Data" / "Huge.nbl"));

  // The header's size field holds the card file's length, to which the driver adds the header's
  // own 1024 bytes at the first mount; mtools must see whatever length the card file has.
  const std::uintmax_t lengthAfterUse = fs::file_size(cardFile);
  // 8388608 + 2048 = 8390656 bytes, that is 1024 more than right after create.
  EXPECT_EQ(lengthAfterUse, (8u << 20) + 2048);
  // Stopping the host writes the storage card's image back, so fsck.fat and mtools see its final
  // state.
  ASSERT_TRUE(host.Stop());
  const storage_test::ToolResult checked = Tool({"fsck.fat", "-n", Image("Storage Card").string()});
  EXPECT_EQ(checked.exitCode, 0) << checked.output << checked.errors;
  const storage_test::ToolResult listed = Tool({"mdir", "-i", Image("Storage Card").string(), "::/Velnor/Data"});
  EXPECT_EQ(listed.exitCode, 0) << listed.errors;
  // mdir prints the file's length with blanks on both sides. The length must equal the card file's
  // length as the mount sees it.
  EXPECT_NE(listed.output.find(" " + std::to_string(lengthAfterUse) + " "), std::string::npos) << listed.output;
}

}  // namespace
