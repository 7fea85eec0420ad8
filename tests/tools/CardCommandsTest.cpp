// velnorctl's card operations besides create, mount and dismount, through the real device host,
// driver and mount.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <array>
#include <iterator>
#include <random>

#include "engine/KeyFile.h"
#include "platform/core/Text.h"
#include "platform/devhost/DeviceHostClient.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramResult;

// Reads the whole file as raw bytes. A missing or unreadable file gives an empty string, not an
// error, so the checks that follow fail on content rather than throwing.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The header's words (size, used, password flag, time-out) of a card file.
std::array<std::uint32_t, 4> HeaderWords(const fs::path& cardFile) {
  // A file shorter than 16 bytes gives a shorter string. The loop below then leaves every word 0,
  // so a truncated header shows up as zeros.
  const std::string bytes = ReadWhole(cardFile).substr(0, 16);
  std::array<std::uint32_t, 4> words{};
  for (std::size_t i = 0; i < words.size() && bytes.size() >= 16; ++i) {
    // Each 4-byte word is read little-endian: the loop starts at the highest byte and shifts each
    // earlier byte in below it. Bytes 00 00 40 00 at offsets 0..3 give 0x00400000 = 4194304, which
    // is 4u << 20, the header size of a 4 MB card.
    for (int b = 3; b >= 0; --b) words[i] = words[i] << 8 | static_cast<unsigned char>(bytes[i * 4 + b]);
  }
  return words;
}

class CardCommandsTest : public ::testing::Test {
 protected:
  // Dismounts every card before stopping the host, so a failed test leaves no card mounted once
  // TempDevice removes the folder. The result is not checked because there may be nothing to
  // dismount.
  void TearDown() override {
    Ctl({"dismount", "all"});
    platform::DeviceHostClient(temp.device()).Stop();
  }

  // Every run is pointed at this test's temporary device with --device, so tests never touch a
  // real device. The input is what the program reads on standard input, for example passwords.
  ProgramResult Ctl(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> all{"--device", temp.folder().string()};
    all.insert(all.end(), args.begin(), args.end());
    return testing_support::RunProgram(testing_support::InstalledProgram("velnorctl"), all, input);
  }
  // A card's file lies in Velnor/Data under the device root, named after the card with .nbl. The
  // rename test relies on the file keeping its first name.
  fs::path CardFile(const std::string& name) const { return temp.root() / "Velnor" / "Data" / (name + ".nbl"); }
  fs::path Folder(const std::string& name) const { return temp.root() / name; }
  void WriteFile(const fs::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
  }
  // True only if the card's key file (.sys, named with the device's backslash path) opens with
  // this password. Used to tell which password a half-finished password change left behind.
  bool Opens(const std::string& name, const std::u16string& password) {
    engine::CardKey key;
    return engine::ReadKeyFile(temp.device(), u"\\Velnor\\Data\\" + platform::Utf8ToUtf16(name) + u".sys", password, key);
  }

  testing_support::TempDevice temp;
};

// The card holds a 300000-byte file. Checking it after the change and after a remount shows the
// data stays readable under the same card key.
TEST_F(CardCommandsTest, APasswordChangeKeepsAMountedCardReadableAndOnlyTheNewPasswordMountsIt) {
  ASSERT_EQ(Ctl({"create", "Vault", "--size", "2", "--password-stdin"}, "old-pw\n").exitCode, 0);
  ASSERT_EQ(Ctl({"mount", "Vault", "--password-stdin"}, "old-pw\n").exitCode, 0);
  const std::string secret(300000, 's');
  WriteFile(Folder("Vault") / "secret.bin", secret);

  // passwd reads the old password and then the new one, one per line. Here the old one is wrong,
  // so it must fail with exit code 1.
  const ProgramResult wrong = Ctl({"passwd", "Vault"}, "guess\nnew-pw\n");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_NE(wrong.err.find("Old Password is not valid!"), std::string::npos);
  const ProgramResult changed = Ctl({"passwd", "Vault"}, "old-pw\nnew-pw\n");
  ASSERT_EQ(changed.exitCode, 0) << changed.err;

  // Still mounted and readable: the card key did not change.
  EXPECT_EQ(ReadWhole(Folder("Vault") / "secret.bin"), secret);
  // Dismounting makes the next mount read the key file again, so the old and new passwords are
  // each tried against what was written to disk.
  ASSERT_EQ(Ctl({"dismount", "Vault"}).exitCode, 0);
  const ProgramResult oldMount = Ctl({"mount", "Vault", "--password-stdin"}, "old-pw\n");
  EXPECT_EQ(oldMount.exitCode, 1);
  EXPECT_NE(oldMount.err.find("Password is invalid! Please re-enter!"), std::string::npos);
  ASSERT_EQ(Ctl({"mount", "Vault", "--password-stdin"}, "new-pw\n").exitCode, 0);
  EXPECT_EQ(ReadWhole(Folder("Vault") / "secret.bin"), secret);
}

// A process killed while it rewrites the key file leaves the old file or the new one, never one
// that opens with neither password.
TEST_F(CardCommandsTest, APasswordChangeKilledAtAnyMomentLeavesAKeyFileThatOpens) {
  // The fixed seed makes the 40 kill delays repeat from run to run, so a failing attempt can be
  // reproduced.
  ASSERT_EQ(Ctl({"create", "Vault", "--size", "1", "--password-stdin"}, "pw-0\n").exitCode, 0);
  std::mt19937 random(20261216);
  std::u16string current = u"pw-0";
  // Each attempt tries to change the password from the one the key file now accepts to
  // pw-<attempt>, and kills the program at a random moment.
  for (int attempt = 1; attempt <= 40; ++attempt) {
    const std::string next = "pw-" + std::to_string(attempt);
    // The passwords go through a pipe instead of RunProgram, because RunProgram waits for the
    // program to end and the test has to kill it part-way.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    // The child must not keep the write end. Otherwise the pipe would never report end of input to
    // it after the test closes its own copy.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    const testing_support::SpawnArguments words(
        testing_support::InstalledProgram("velnorctl"),
        {"--device", temp.folder().string(), "passwd", "Vault"});
    pid_t child = 0;
    // argv()[0] is the program's path, as SpawnArguments puts it first, so the same path is both
    // the file to run and the program's first word.
    ASSERT_EQ(::posix_spawn(&child, words.argv()[0], &actions, nullptr, words.argv(), words.envp()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    // Both lines are written before the kill, so the program can get anywhere from not yet started
    // to fully finished within the 0 to 30 ms sleep.
    const std::string lines = platform::Utf16ToUtf8(current) + "\n" + next + "\n";
    ASSERT_EQ(::write(input[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ::close(input[1]);
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 30000)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    // Reaping the killed child makes sure it no longer touches the key file before the file is
    // checked.
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    // Both passwords are tried. The rule under test is that at least one opens, whatever moment
    // the kill hit.
    const bool opensOld = Opens("Vault", current);
    const bool opensNew = Opens("Vault", platform::Utf8ToUtf16(next));
    ASSERT_TRUE(opensOld || opensNew) << "attempt " << attempt;
    // The next attempt starts from whichever password the file accepts now: the new one if the
    // change got through, otherwise the old one still stands.
    if (opensNew) current = platform::Utf8ToUtf16(next);
  }
}

// The header's time-out word as create leaves it: the new card wizard's five minutes unless
// another time-out is given, 0 for none.
TEST_F(CardCommandsTest, CreateGivesTheWizardsFiveMinutesUnlessTold) {
  // Each case gives a card name, the extra create arguments and the expected time-out word in
  // milliseconds, which is minutes × 60000.
  struct Case {
    std::string name;
    std::vector<std::string> timeout;
    std::uint32_t milliseconds;
  };
  // 7 minutes gives 7 × 60000 = 420000. The 180-minute maximum gives 10800000. No --timeout gives
  // 300000, which is five minutes. --timeout 0 stores 0, meaning no time-out.
  const Case cases[] = {
      {"Default", {}, 300000},
      {"None", {"--timeout", "0"}, 0},
      {"Seven", {"--timeout", "7"}, 420000},
      {"Longest", {"--timeout", "180"}, 10800000},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"create", c.name, "--size", "1"};
    args.insert(args.end(), c.timeout.begin(), c.timeout.end());
    const ProgramResult created = Ctl(args);
    ASSERT_EQ(created.exitCode, 0) << c.name << ": " << created.err;
    // Word 3 of the header is the time-out word.
    EXPECT_EQ(HeaderWords(CardFile(c.name))[3], c.milliseconds) << c.name;
  }
}

// Photos starts with a 5-minute time-out, the lowest allowed, so the later request for 4 is
// refused by the range check and not by some other rule.
TEST_F(CardCommandsTest, RenameAndTimeoutChangeTheListAndTheHeaderButNotAMountedCard) {
  ASSERT_EQ(Ctl({"create", "Photos", "--size", "1", "--timeout", "5"}).exitCode, 0);
  ASSERT_EQ(Ctl({"create", "Music", "--size", "1"}).exitCode, 0);

  struct Refusal {
    std::vector<std::string> args;
    std::string message;
  };
  // Each refusal must exit with 1 and print its message. Names are compared without regard to case
  // ("MUSIC" clashes with Music). Blank names, reserved names, backslashes and line breaks are
  // refused. So are unknown cards and time-outs below 5.
  const Refusal refusals[] = {
      {{"rename", "Photos", "Music"}, "This name is existing, please choose another name."},
      {{"rename", "Photos", "MUSIC"}, "This name is existing, please choose another name."},
      {{"rename", "Photos", "  "}, "Card name is empty! Enter card name please."},
      {{"rename", "Photos", ".."}, "A card name has 1 to 50 characters"},
      {{"rename", "Photos", "Velnor"}, "A card name has 1 to 50 characters"},
      {{"rename", "Photos", "a\\b"}, "Card name must not contain special characters."},
      {{"rename", "Photos", "line\nend"}, "A card name has 1 to 50 characters"},
      {{"rename", "Nobody", "Somebody"}, "No card named Nobody is listed."},
      {{"timeout", "Photos", "4"}, "The time-out must be from 5 to 180 minutes."},
  };
  for (const Refusal& refusal : refusals) {
    const ProgramResult result = Ctl(refusal.args);
    // args[2] is the new name or the time-out, and it labels the failure.
    EXPECT_EQ(result.exitCode, 1) << refusal.args[2];
    EXPECT_NE(result.err.find(refusal.message), std::string::npos) << result.err;
  }

  // The blanks around " Holiday " are trimmed. The card is later mounted and named as plain
  // Holiday.
  ASSERT_EQ(Ctl({"rename", "Photos", " Holiday "}).exitCode, 0);
  ASSERT_EQ(Ctl({"timeout", "Holiday", "120"}).exitCode, 0);
  const std::string list = Ctl({"list"}).out;
  EXPECT_NE(list.find("Holiday"), std::string::npos);
  // The old name, followed by a blank, must no longer appear in the list.
  EXPECT_EQ(list.find("Photos "), std::string::npos);
  // The card file keeps its old name Photos; only the listed name changes. 120 minutes × 60000
  // gives 7200000 ms in header word 3.
  EXPECT_EQ(HeaderWords(CardFile("Photos"))[3], 7200000u);

  ASSERT_EQ(Ctl({"mount", "Holiday"}).exitCode, 0);
  EXPECT_TRUE(fs::is_directory(Folder("Holiday")));
  const ProgramResult whileMounted = Ctl({"rename", "Holiday", "Later"});
  EXPECT_EQ(whileMounted.exitCode, 1);
  EXPECT_NE(whileMounted.err.find("dismount it first"), std::string::npos);
  // Changing the time-out is also refused while the card is mounted.
  EXPECT_EQ(Ctl({"timeout", "Holiday", "5"}).exitCode, 1);
}

// A 4 MB card holding a 700000-byte file, written while mounted, is used to show that growing it
// keeps the data.
TEST_F(CardCommandsTest, AResizeReachesTheHeaderAndTheNextMountMapsTheNewSizeWithEveryFileKept) {
  ASSERT_EQ(Ctl({"create", "Photos", "--size", "4"}).exitCode, 0);
  ASSERT_EQ(Ctl({"mount", "Photos"}).exitCode, 0);
  const std::string picture(700000, 'p');
  WriteFile(Folder("Photos") / "picture.raw", picture);
  ASSERT_EQ(Ctl({"dismount", "Photos"}).exitCode, 0);

  // 4096 MB, that is 4 GB, is one step past the limit the message names.
  const ProgramResult tooBig = Ctl({"resize", "Photos", "4096"});
  EXPECT_EQ(tooBig.exitCode, 1);
  EXPECT_NE(tooBig.err.find("Size of card must be less than 4GB!"), std::string::npos);
  // Below the data: refused from a script unless it says --yes.
  EXPECT_EQ(Ctl({"resize", "Photos", "1"}).exitCode, 1);
  // Both refusals leave header word 0, the size, at 4u << 20 = 4194304.
  EXPECT_EQ(HeaderWords(CardFile("Photos"))[0], 4u << 20);

  ASSERT_EQ(Ctl({"resize", "Photos", "8"}).exitCode, 0);
  EXPECT_EQ(HeaderWords(CardFile("Photos"))[0], 8u << 20);
  // resize only rewrites the header word. The file stays 4 MiB of volume plus the 1024-byte header
  // until the driver grows it on mount.
  EXPECT_EQ(fs::file_size(CardFile("Photos")), (4u << 20) + 1024u);  // grows at the next mount
  ASSERT_EQ(Ctl({"mount", "Photos"}).exitCode, 0);
  // After the mount the file is 8388608 + 1024 = 8389632 bytes and the old file reads back
  // unchanged.
  EXPECT_EQ(fs::file_size(CardFile("Photos")), (8u << 20) + 1024u);
  EXPECT_EQ(ReadWhole(Folder("Photos") / "picture.raw"), picture);
}

// The card is deleted while mounted and while a file inside it is held open. delete must dismount
// it first, and the other card Keep must stay.
TEST_F(CardCommandsTest, DeleteDismountsFirstAndRemovesEverythingOfTheCard) {
  ASSERT_EQ(Ctl({"create", "Vault", "--size", "1", "--password-stdin"}, "pw\n").exitCode, 0);
  ASSERT_EQ(Ctl({"create", "Keep", "--size", "1"}).exitCode, 0);
  ASSERT_EQ(Ctl({"mount", "Vault", "--password-stdin"}, "pw\n").exitCode, 0);
  // A program still holds a file open inside the card.
  std::ofstream open(Folder("Vault") / "open.txt");
  open << "written before the delete" << std::flush;

  // Without --yes, and with no terminal to ask on, delete is refused and the card file stays.
  const ProgramResult unconfirmed = Ctl({"delete", "Vault"});
  EXPECT_EQ(unconfirmed.exitCode, 1);
  EXPECT_TRUE(fs::exists(CardFile("Vault")));

  const ProgramResult deleted = Ctl({"delete", "Vault", "--yes"});
  ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
  EXPECT_FALSE(fs::exists(CardFile("Vault")));
  // The card's key file (.sys) beside it is removed too.
  EXPECT_FALSE(fs::exists(temp.root() / "Velnor" / "Data" / "Vault.sys"));
  EXPECT_EQ(Ctl({"path", "Vault"}).exitCode, 1);
  const std::string list = Ctl({"list"}).out;
  EXPECT_EQ(list.find("Vault"), std::string::npos);
  EXPECT_NE(list.find("Keep"), std::string::npos);
  // A second delete finds nothing listed.
  EXPECT_NE(Ctl({"delete", "Vault", "--yes"}).err.find("No card named Vault is listed."), std::string::npos);
}

// A card file and its key file, copied under another name, must mount with the original password.
// The card key travels in the key file and does not depend on the name.
TEST_F(CardCommandsTest, ACardFileCopiedInFromElsewhereIsAddedAndMountsWithItsPassword) {
  ASSERT_EQ(Ctl({"create", "Travel", "--size", "2", "--password-stdin"}, "pw\n").exitCode, 0);
  ASSERT_EQ(Ctl({"mount", "Travel", "--password-stdin"}, "pw\n").exitCode, 0);
  const std::string ticket(50000, 't');
  WriteFile(Folder("Travel") / "ticket.pdf", ticket);
  ASSERT_EQ(Ctl({"dismount", "Travel"}).exitCode, 0);
  // As if brought from another device: the card and its key file in a folder of their own.
  fs::create_directories(temp.root() / "Storage Card" / "Backup");
  fs::copy_file(CardFile("Travel"), temp.root() / "Storage Card" / "Backup" / "Trip.nbl");
  fs::copy_file(temp.root() / "Velnor" / "Data" / "Travel.sys", temp.root() / "Storage Card" / "Backup" / "Trip.sys");
  // A file ending in .nbl that is too short and not a card. add must judge the file's contents,
  // not its name.
  WriteFile(temp.root() / "Storage Card" / "Backup" / "Notes.nbl", "not a card, just a note\n" + std::string(600, 'n'));

  const ProgramResult notes = Ctl({"add", "\\Storage Card\\Backup\\Notes.nbl"});
  EXPECT_EQ(notes.exitCode, 1);
  EXPECT_NE(notes.err.find("Add failed! This file is not a card file."), std::string::npos);
  // A host path outside the device root is refused, even though the file exists.
  const ProgramResult outside = Ctl({"add", "/etc/passwd"});
  EXPECT_EQ(outside.exitCode, 1);
  EXPECT_NE(outside.err.find("must lie on the device"), std::string::npos);

  // add takes a host path under the device root. The new card's name comes from the file name,
  // Trip, and is printed.
  const ProgramResult added = Ctl({"add", (temp.root() / "Storage Card" / "Backup" / "Trip.nbl").string()});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  EXPECT_EQ(added.out, "Trip\n");
  // The device-style backslash path names the same file, so adding it a second time is refused as
  // a duplicate.
  const ProgramResult again = Ctl({"add", "\\Storage Card\\Backup\\Trip.nbl"});
  EXPECT_NE(again.err.find("Add failed! This card is existing."), std::string::npos);

  // The password is the one Travel was created with, read through the copied Trip.sys.
  ASSERT_EQ(Ctl({"mount", "Trip", "--password-stdin"}, "pw\n").exitCode, 0);
  EXPECT_EQ(ReadWhole(Folder("Trip") / "ticket.pdf"), ticket);
}

}  // namespace
