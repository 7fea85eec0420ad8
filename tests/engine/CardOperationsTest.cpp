/*
 * Drives CardOperations, which links the main window to the engine to mount, dismount, delete,
 * edit, resize and add cards. ScriptedWindow answers dialogs and prompts from fields each test
 * sets, and records every message and its style. RecordingBroadcast captures notices sent to all
 * windows. FakeDeviceManager records the key it is given and can be told to fail activation or
 * deactivation. The fixture keeps a CardTable of records and RecordingRows of visible rows in
 * step. Tests check that each operation updates the card file, the record, the row and the mount
 * protocol together, or leaves them all alone when it fails.
 */
#include "engine/CardOperations.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/CardHeader.h"
#include "engine/KeyFile.h"
#include "platform/files/DiskSpace.h"
#include "platform/files/FileOperations.h"
#include "tests/engine/FakeDeviceManager.h"
#include "tests/engine/RecordingRows.h"
#include "tests/support/TempDevice.h"

namespace {

using engine::CardHeader;
using engine::CardRecord;
using engine::CardRow;

constexpr std::u16string_view kInstallFolder = u"\\Program Files\\Velnor\\";
constexpr std::u16string_view kPassword = u"Tr0ub4dor";
constexpr std::uint32_t kMiB = 1u << 20;

// The texts are written out here rather than taken from the engine's constants, so that a
// changed message fails a test.
//
// The main window's side: answers the password dialog from a queue and records what it shows.
class ScriptedWindow : public engine::CardOperationsWindow {
 public:
  // Only a yes/no question returns the scripted answer; every other message returns 1, as if it
  // were acknowledged.
  int ShowMessage(std::u16string_view text, std::uint32_t style) override {
    messages.emplace_back(text);
    styles.push_back(style);
    return style == engine::kMessageYesNo ? answer : 1;
  }
  void RunChangePasswordDialog(std::u16string_view cardFilePath) override { passwordDialogFor.emplace_back(cardFilePath); }
  // Records the card handed to the properties dialog and returns what the test set; left empty,
  // the dialog counts as cancelled.
  std::optional<engine::CardProperties> RunPropertiesDialog(const engine::CardRecord& record) override {
    propertiesShown = record;
    return properties;
  }
  // Records the path and used bytes shown to the resize dialog; an empty newSize counts as
  // cancelled.
  std::optional<std::uint32_t> RunResizeDialog(std::u16string_view cardFilePath, std::uint32_t usedBytes) override {
    resizeShown = {std::u16string(cardFilePath), usedBytes};
    return newSize;
  }
  std::u16string RunAddExistingDialog() override { return addPath; }
  // Pops the next scripted password. Once the queue is empty it returns an empty string, which the
  // mount treats as an empty password.
  std::u16string AskPassword() override {
    ++passwordPrompts;
    if (passwords.empty()) return {};
    std::u16string next = passwords.front();
    passwords.pop_front();
    return next;
  }
  // waitDepth must be back at zero after each operation, which shows every BeginWait was matched;
  // waitCursors counts how often the wait cursor was raised.
  void BeginWait() override { ++waitDepth; ++waitCursors; }
  void EndWait() override { --waitDepth; }

  std::deque<std::u16string> passwords;
  std::vector<std::u16string> messages;
  std::vector<std::uint32_t> styles;
  int passwordPrompts = 0;
  int waitDepth = 0;
  int waitCursors = 0;
  int answer = 6;  // IDYES to a question
  std::vector<std::u16string> passwordDialogFor;
  std::optional<engine::CardProperties> properties;
  std::optional<engine::CardRecord> propertiesShown;
  std::optional<std::uint32_t> newSize;
  std::optional<std::pair<std::u16string, std::uint32_t>> resizeShown;
  std::u16string addPath;
};

class RecordingBroadcast : public platform::Broadcast {
 public:
  // Records each notice instead of sending it, so tests can compare the exact message and
  // parameters.
  void SendNotifyToAllWindows(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    sent.push_back({message, wParam, lParam});
  }
  struct Sent {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    bool operator==(const Sent&) const = default;
  };
  std::vector<Sent> sent;
};

class CardOperationsTest : public ::testing::Test {
 protected:
  // Every test starts with two cards in this order: Open without a password and Locked with one.
  // Row 0 and the first record are therefore always Open.
  void SetUp() override {
    AddCard(u"Open", 0);
    AddCard(u"Locked", 1);
    engine::CardKey key;
    // The key file belongs to Locked's card file and wraps a key under kPassword. lockedKey keeps
    // the key as WriteKeyFile left it, and a correct mount must hand that key to the device
    // manager.
    ASSERT_TRUE(engine::WriteKeyFile(temp.device(), engine::KeyFilePathOf(CardPath(u"Locked")), kPassword, key, true));
    lockedKey = std::u16string(key.view());
  }

  // The card file holds only the encoded header: 16 MiB size, 1 MiB used and a 300000 time-out.
  // The record and the row are added together so names line up across table and rows.
  void AddCard(std::u16string_view name, std::uint32_t passwordRequired) {
    const CardHeader header{.size = 16 * kMiB, .used = kMiB, .passwordRequired = passwordRequired, .timeout = 300000};
    ASSERT_TRUE(platform::WriteFileWhole(temp.device(), CardPath(name), engine::EncodeCardHeader(header)));
    CardRecord record;
    record.name = name;
    record.file = CardPath(name);
    record.size = header.size;
    record.used = header.used;
    record.timeout = header.timeout;
    record.passwordRequired = passwordRequired;
    table.AppendRecord(record);
    rows.AppendRow(RowFor(name, passwordRequired != 0));
  }

  static CardRow RowFor(std::u16string_view name, bool passwordRequired) {
    CardRow row;
    row.name = name;
    row.passwordRequired = passwordRequired;
    return row;
  }

  // FindRow finds no row for an unknown name, which leaves nothing selected.
  void Select(std::u16string_view name) { rows.selected = rows.FindRow(name); }
  static std::u16string CardPath(std::u16string_view name) { return u"\\" + std::u16string(name) + u".nbl"; }
  bool ShownMounted(std::u16string_view name) { return rows.rows.at(*rows.FindRow(name)).mounted; }
  bool RecordMounted(std::u16string_view name) { return table.FindRecordByName(name)->mounted; }

  testing_support::TempDevice temp;
  platform::Registry registry{temp.device()};
  CRegSettings settings{registry};
  std::shared_ptr<engine::testing_doubles::FakeDeviceManager> deviceManager =
      std::make_shared<engine::testing_doubles::FakeDeviceManager>(registry);
  // What the mounted volume reports free; nothing: it cannot be measured.
  std::optional<platform::DiskSpace> volumeSpace;
  // The last argument measures free space on a mounted volume; here it returns whatever the test
  // put in volumeSpace, for any path.
  engine::CardEngine engine{temp.device(), registry, settings, deviceManager, std::u16string(kInstallFolder),
                            [this](std::u16string_view) { return volumeSpace; }};
  engine::MountProtocol& protocol = engine.protocol;
  engine::CardTable table;
  engine::testing_doubles::RecordingRows rows;
  ScriptedWindow window;
  RecordingBroadcast broadcast;
  // The operations work on the fixture's own table, rows, window and broadcast, so tests can
  // inspect each one afterwards.
  engine::CardOperations operations{table, rows, engine, window, broadcast};
  std::u16string lockedKey;
};

TEST_F(CardOperationsTest, ACardWithoutPasswordMountsWithTheNoPasswordKeyAndNoPrompt) {
  Select(u"Open");
  EXPECT_TRUE(operations.MountSelectedCard());
  EXPECT_EQ(window.passwordPrompts, 0);
  // The device manager receives the no-password key, so this card needs no key file and no prompt.
  EXPECT_EQ(deviceManager->passwordSeen, engine::kNoPasswordKey);
  EXPECT_TRUE(ShownMounted(u"Open"));
  EXPECT_TRUE(RecordMounted(u"Open"));
  // The protocol now knows the card by its folder name.
  EXPECT_NE(protocol.FindHandleByFolder(u"Open"), 0u);
  // The wait cursor is raised once for the mount and lowered again.
  EXPECT_EQ(window.waitCursors, 1);
  EXPECT_EQ(window.waitDepth, 0);
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(CardOperationsTest, AWrongPasswordIsToldAndTheNextMountAsksAgain) {
  Select(u"Locked");
  window.passwords = {u"guess", std::u16string(kPassword)};

  EXPECT_FALSE(operations.MountSelectedCard());
  // A wrong password ends the mount before any activation, with one error-icon message.
  EXPECT_EQ(window.messages, (std::vector<std::u16string>{u"Password is invalid! Please re-enter!"}));
  EXPECT_EQ(window.styles, (std::vector<std::uint32_t>{engine::kMessageIconError}));
  EXPECT_EQ(deviceManager->activations, 0);
  EXPECT_FALSE(ShownMounted(u"Locked"));

  EXPECT_TRUE(operations.MountSelectedCard());
  EXPECT_EQ(window.passwordPrompts, 2);
  // The second mount prompts again and hands over the key unwrapped from the key file, not the
  // password itself.
  EXPECT_EQ(deviceManager->passwordSeen, lockedKey);
  EXPECT_TRUE(ShownMounted(u"Locked"));
  EXPECT_TRUE(RecordMounted(u"Locked"));
}

// One scripted way for a mount to fail, together with the single error message it must show.
struct MountFailure {
  const char* label;
  std::u16string_view select;      // empty: nothing selected
  std::u16string_view password;    // what the dialog answers
  bool activationFails;
  bool keyFileMissing;
  std::u16string_view message;
};

class MountFailures : public CardOperationsTest, public ::testing::WithParamInterface<MountFailure> {};

TEST_P(MountFailures, TellTheUserAndLeaveTheCardUnmounted) {
  const MountFailure& failure = GetParam();
  // An empty select leaves nothing selected, so the mount stops before it asks for a password.
  if (!failure.select.empty()) Select(failure.select);
  window.passwords = {std::u16string(failure.password)};
  deviceManager->failActivation = failure.activationFails;
  // Without its key file, even the right password is rejected as invalid.
  if (failure.keyFileMissing) {
    ASSERT_TRUE(platform::DeleteFile(temp.device(), engine::KeyFilePathOf(CardPath(u"Locked"))));
  }

  EXPECT_FALSE(operations.MountSelectedCard());

  EXPECT_EQ(window.messages, (std::vector<std::u16string>{std::u16string(failure.message)}));
  EXPECT_EQ(window.styles, (std::vector<std::uint32_t>{engine::kMessageIconError}));
  // Neither card may end up shown mounted, recorded as mounted or known to the protocol.
  for (std::u16string_view name : {u"Open", u"Locked"}) {
    EXPECT_FALSE(ShownMounted(name));
    EXPECT_FALSE(RecordMounted(name));
    EXPECT_EQ(protocol.FindHandleByFolder(name), 0u);
  }
}

// Each case is named after its label, so a failure names the scenario.
INSTANTIATE_TEST_SUITE_P(
    Mount, MountFailures,
    ::testing::Values(
        MountFailure{"nothing_selected", u"", u"", false, false, u"Please select a card!"},
        MountFailure{"empty_password", u"Locked", u"", false, false, u"Mount failed! You entered an empty password!"},
        MountFailure{"key_file_missing", u"Locked", kPassword, false, true, u"Password is invalid! Please re-enter!"},
        MountFailure{"activation_fails", u"Open", u"", true, false, u"Mount failed!"}),
    [](const ::testing::TestParamInfo<MountFailure>& testCase) { return std::string(testCase.param.label); });

// The row names a card the table has no record for, so there is no file to mount.
TEST_F(CardOperationsTest, ASelectedRowWithoutRecordHasNoSourceFile) {
  rows.AppendRow(RowFor(u"Phantom", false));
  Select(u"Phantom");
  EXPECT_FALSE(operations.MountSelectedCard());
  EXPECT_EQ(window.messages, (std::vector<std::u16string>{u"Mount failed! Source file not found!"}));
}

TEST_F(CardOperationsTest, MountingAMountedCardStartsNoSecondInstance) {
  Select(u"Open");
  ASSERT_TRUE(operations.MountSelectedCard());
  EXPECT_TRUE(operations.MountSelectedCard());
  // Mounting an already mounted card reports success without activating again or showing anything.
  EXPECT_EQ(deviceManager->activations, 1);
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(CardOperationsTest, DismountBroadcastsAndKeepsTheUseMeasuredBeforeItInTheHeader) {
  Select(u"Open");
  ASSERT_TRUE(operations.MountSelectedCard());
  // 11 MiB is free of 16 MiB. The dismount writes 16 - 11 = 5 MiB as used, measured while the
  // volume is still mounted.
  volumeSpace = platform::DiskSpace{.freeBytesAvailable = 11 * kMiB, .totalBytes = 16 * kMiB, .totalFreeBytes = 11 * kMiB};

  EXPECT_TRUE(operations.DismountSelectedCard());

  EXPECT_EQ(protocol.FindHandleByFolder(u"Open"), 0u);
  // Exactly one device-change notice goes to all windows, with wParam and lParam both zero.
  EXPECT_EQ(broadcast.sent, (std::vector<RecordingBroadcast::Sent>{{engine::kDeviceChangeMessage, 0, 0}}));
  EXPECT_FALSE(ShownMounted(u"Open"));
  EXPECT_FALSE(RecordMounted(u"Open"));
  const auto header = engine::ReadCardHeader(temp.device(), CardPath(u"Open"));
  ASSERT_TRUE(header);
  // Only used changes; size, password flag and time-out stay as the header had them.
  EXPECT_EQ(header->header, (CardHeader{.size = 16 * kMiB, .used = 5 * kMiB, .passwordRequired = 0, .timeout = 300000}));
  EXPECT_EQ(window.waitDepth, 0);
}

TEST_F(CardOperationsTest, AVolumeThatCannotBeMeasuredLeavesTheHeaderAsItWas) {
  Select(u"Open");
  ASSERT_TRUE(operations.MountSelectedCard());
  // With no measurement, used keeps the 1 MiB already in the header.
  volumeSpace.reset();

  EXPECT_TRUE(operations.DismountSelectedCard());

  const auto header = engine::ReadCardHeader(temp.device(), CardPath(u"Open"));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->header.used, kMiB);
}

TEST_F(CardOperationsTest, ADeactivationThatFailsIsToldAndTheCardStaysShownMounted) {
  Select(u"Open");
  ASSERT_TRUE(operations.MountSelectedCard());
  // Makes ending this card's instance fail at the next dismount.
  deviceManager->deactivationOf[protocol.FindHandleByFolder(u"Open")] =
      engine::testing_doubles::FakeDeviceManager::Deactivation::Fails;

  EXPECT_FALSE(operations.DismountSelectedCard());

  // The handle stays with the protocol, and the row and record still show the card mounted,
  // because its instance is still running.
  EXPECT_NE(protocol.FindHandleByFolder(u"Open"), 0u);
  EXPECT_EQ(window.messages, (std::vector<std::u16string>{u"Dismount failed!"}));
  EXPECT_TRUE(broadcast.sent.empty());
  EXPECT_TRUE(ShownMounted(u"Open"));
  EXPECT_TRUE(RecordMounted(u"Open"));
}

TEST_F(CardOperationsTest, AKeyFileThatOpensToAnEmptyKeyDoesNotMount) {
  engine::CardKey emptyKey;  // all zero: a key file that holds no key
  ASSERT_TRUE(engine::WriteKeyFile(temp.device(), engine::KeyFilePathOf(CardPath(u"Locked")), kPassword, emptyKey, false));
  Select(u"Locked");
  window.passwords = {std::u16string(kPassword)};

  // Decoding this key file yields no usable key. The mount fails with the invalid-password message
  // and nothing is activated.
  EXPECT_FALSE(operations.MountSelectedCard());

  EXPECT_EQ(window.messages, (std::vector<std::u16string>{u"Password is invalid! Please re-enter!"}));
  EXPECT_EQ(deviceManager->activations, 0);
}

TEST_F(CardOperationsTest, DismountOfACardAlreadyGoneOrUnselectedFails) {
  Select(u"Open");
  ASSERT_TRUE(operations.MountSelectedCard());
  // The protocol no longer holds the card, while the row and record still say mounted.
  protocol.DismountCard(protocol.FindHandleByFolder(u"Open"));  // the idle time-out got there first

  EXPECT_FALSE(operations.DismountSelectedCard());
  rows.selected.reset();
  EXPECT_FALSE(operations.DismountSelectedCard());

  // The first dismount fails because the card is gone; the second, with nothing selected, asks for
  // a selection. Neither sends a notice.
  EXPECT_EQ(window.messages, (std::vector<std::u16string>{u"Dismount failed!", u"Please select a card!"}));
  EXPECT_TRUE(broadcast.sent.empty());
}

// ---- The other card operations ------------------------------------------------------------------

TEST_F(CardOperationsTest, ChangePasswordRunsTheDialogForTheSelectedCardsFile) {
  // Without a selection the dialog does not run; with one it runs for the card's file path, and
  // the dialog does the rest.
  EXPECT_TRUE(window.passwordDialogFor.empty());
  operations.ChangePasswordOfSelectedCard();
  Select(u"Locked");
  operations.ChangePasswordOfSelectedCard();
  EXPECT_EQ(window.messages, (std::vector<std::u16string>{u"Please select a card!"}));
  EXPECT_EQ(window.passwordDialogFor, (std::vector<std::u16string>{CardPath(u"Locked")}));
}

TEST_F(CardOperationsTest, DeleteAsksFirstAndANoKeepsEverything) {
  Select(u"Open");
  window.answer = 7;  // IDNO
  // Declining the question returns false before any file, record or row is touched.
  EXPECT_FALSE(operations.DeleteSelectedCard());
  EXPECT_EQ(window.messages, (std::vector<std::u16string>{u"Are you sure you want to delete this card?"}));
  EXPECT_EQ(window.styles, (std::vector<std::uint32_t>{0x04}));
  EXPECT_TRUE(temp.device().Exists(CardPath(u"Open")));
  EXPECT_EQ(rows.Names(), (std::vector<std::u16string>{u"Open", u"Locked"}));
}

TEST_F(CardOperationsTest, DeleteOfAMountedCardDismountsItThenRemovesFilesRecordAndRow) {
  Select(u"Locked");
  window.passwords = {std::u16string(kPassword)};
  ASSERT_TRUE(operations.MountSelectedCard());

  // Delete first dismounts the mounted card, then removes the card file, the key file, the record
  // and the row. Only the confirmation is shown.
  EXPECT_TRUE(operations.DeleteSelectedCard());

  EXPECT_EQ(protocol.FindHandleByFolder(u"Locked"), 0u);
  EXPECT_FALSE(temp.device().Exists(CardPath(u"Locked")));
  EXPECT_FALSE(temp.device().Exists(engine::KeyFilePathOf(CardPath(u"Locked"))));
  EXPECT_FALSE(table.FindRecordByName(u"Locked"));
  EXPECT_EQ(rows.Names(), (std::vector<std::u16string>{u"Open"}));
  EXPECT_EQ(window.messages, (std::vector<std::u16string>{u"Are you sure you want to delete this card?"}));
}

TEST_F(CardOperationsTest, ACardWhoseInstanceDoesNotEndIsNotDeleted) {
  Select(u"Open");
  ASSERT_TRUE(operations.MountSelectedCard());
  deviceManager->deactivationOf[protocol.FindHandleByFolder(u"Open")] =
      engine::testing_doubles::FakeDeviceManager::Deactivation::Fails;

  // The failed dismount stops the delete right after the confirmation, so the file, record and row
  // all remain.
  EXPECT_FALSE(operations.DeleteSelectedCard());

  EXPECT_EQ(window.messages, (std::vector<std::u16string>{u"Are you sure you want to delete this card?", u"Delete failed!"}));
  EXPECT_TRUE(temp.device().Exists(CardPath(u"Open")));
  EXPECT_TRUE(table.FindRecordByName(u"Open"));
  EXPECT_EQ(rows.Names(), (std::vector<std::u16string>{u"Open", u"Locked"}));
}

TEST_F(CardOperationsTest, PropertiesRenameTheCardInTheStoreTheRecordAndTheRowAndWriteTheTimeout) {
  // The card has to be in the registry list for the rename to show up there.
  ASSERT_TRUE(engine.cardList.AddCardToList(u"Open", CardPath(u"Open")));
  Select(u"Open");
  window.properties = engine::CardProperties{u"Holiday", 7200000};

  EXPECT_TRUE(operations.EditPropertiesOfSelectedCard());

  // The dialog receives the record as it was, with the old name and time-out.
  EXPECT_EQ(window.propertiesShown->name, u"Open");
  EXPECT_EQ(window.propertiesShown->timeout, 300000u);
  // The new name replaces the old one in the list, the record and the row, and the new time-out
  // goes into the card file's header.
  EXPECT_EQ(engine.cardList.ListAllCards(), (std::vector<engine::ListedCard>{{u"Holiday", CardPath(u"Open")}}));
  EXPECT_EQ(rows.Names(), (std::vector<std::u16string>{u"Holiday", u"Locked"}));
  ASSERT_TRUE(table.FindRecordByName(u"Holiday"));
  EXPECT_EQ(table.FindRecordByName(u"Holiday")->timeout, 7200000u);
  EXPECT_FALSE(table.FindRecordByName(u"Open"));
  EXPECT_EQ(engine::ReadCardHeader(temp.device(), CardPath(u"Open"))->header.timeout, 7200000u);
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(CardOperationsTest, ATimeoutForACardFileThatIsGoneIsToldAndNotKept) {
  Select(u"Open");
  ASSERT_TRUE(platform::DeleteFile(temp.device(), CardPath(u"Open")));
  window.properties = engine::CardProperties{u"Open", 600000};

  // The time-out cannot be written without the card file, so the record keeps 300000 and no new
  // file appears.
  EXPECT_FALSE(operations.EditPropertiesOfSelectedCard());

  EXPECT_EQ(window.messages, (std::vector<std::u16string>{u"Change timeout failed! Data file is not found"}));
  EXPECT_EQ(table.FindRecordByName(u"Open")->timeout, 300000u);
  EXPECT_FALSE(temp.device().Exists(CardPath(u"Open")));
}

TEST_F(CardOperationsTest, CancelledPropertiesChangeNothing) {
  Select(u"Open");
  // The properties dialog returns nothing, so the rows and the header time-out stay as they were.
  EXPECT_FALSE(operations.EditPropertiesOfSelectedCard());
  EXPECT_EQ(rows.Names(), (std::vector<std::u16string>{u"Open", u"Locked"}));
  EXPECT_EQ(engine::ReadCardHeader(temp.device(), CardPath(u"Open"))->header.timeout, 300000u);
}

TEST_F(CardOperationsTest, ResizeWritesTheHeaderAndShowsTheSizeAtOnce) {
  // Nothing is selected yet, so the message asks for a selection and no dialog runs.
  operations.ResizeSelectedCard();
  EXPECT_EQ(window.messages, (std::vector<std::u16string>{u"Please select a card first!"}));
  EXPECT_EQ(window.styles, (std::vector<std::uint32_t>{0x40}));

  Select(u"Open");
  window.newSize = 16 * kMiB;  // the size it has: nothing to do
  EXPECT_FALSE(operations.ResizeSelectedCard());
  window.newSize = 64 * kMiB;
  EXPECT_TRUE(operations.ResizeSelectedCard());

  // The resize dialog receives the card's path and the used bytes taken from the record, 1 MiB.
  EXPECT_EQ(window.resizeShown, (std::pair<std::u16string, std::uint32_t>{CardPath(u"Open"), kMiB}));
  // Only size changes in the header; used, password flag and time-out stay.
  EXPECT_EQ(engine::ReadCardHeader(temp.device(), CardPath(u"Open"))->header,
            (CardHeader{.size = 64 * kMiB, .used = kMiB, .passwordRequired = 0, .timeout = 300000}));
  EXPECT_EQ(table.FindRecordByName(u"Open")->size, 64 * kMiB);
  // Row 0 is Open, and its size text changes straight away, without reloading.
  EXPECT_EQ(rows.rows.at(0).sizeText, u"64.0 MB");
}

TEST_F(CardOperationsTest, ResizeOfACardFileThatIsGoneIsToldAndKeepsTheRecord) {
  Select(u"Open");
  ASSERT_TRUE(platform::DeleteFile(temp.device(), CardPath(u"Open")));
  window.newSize = 64 * kMiB;
  EXPECT_FALSE(operations.ResizeSelectedCard());
  // The card file cannot be opened, so the record keeps its 16 MiB.
  EXPECT_EQ(window.messages, (std::vector<std::u16string>{u"Resize card is failed! Error when open card file."}));
  EXPECT_EQ(table.FindRecordByName(u"Open")->size, 16 * kMiB);
}

TEST_F(CardOperationsTest, AnAddedCardGetsARecordAndARowAtTheEnd) {
  const CardHeader header{.size = 8 * kMiB, .used = 2 * kMiB, .passwordRequired = 0, .timeout = 600000};
  // A 512-byte file with the encoded header copied over its start, standing for an earlier card.
  std::vector<std::byte> bytes(512, std::byte{1});
  const auto encoded = engine::EncodeCardHeader(header);
  std::copy(encoded.begin(), encoded.end(), bytes.begin());
  ASSERT_TRUE(platform::WriteFileWhole(temp.device(), u"\\Backup.nbl", bytes));

  window.addPath = u"";  // cancelled: nothing, not even a message
  EXPECT_FALSE(operations.AddExistingCard());
  window.addPath = CardPath(u"Open");  // in the table already
  // A file already in the table is refused with a message, and no second row is added.
  EXPECT_FALSE(operations.AddExistingCard());
  window.addPath = u"\\Backup.nbl";
  EXPECT_TRUE(operations.AddExistingCard());

  EXPECT_EQ(window.messages, (std::vector<std::u16string>{u"Add failed! This card is existing."}));
  // The new card is named after its file without folder or extension, and its row goes last.
  EXPECT_EQ(rows.Names(), (std::vector<std::u16string>{u"Open", u"Locked", u"Backup"}));
  // Size text and time-out come from the added file's header.
  EXPECT_EQ(rows.rows.back().sizeText, u"8.0 MB");
  ASSERT_TRUE(table.FindRecordByName(u"Backup"));
  EXPECT_EQ(table.FindRecordByName(u"Backup")->timeout, 600000u);
  // Adding also lists the card in the registry under its name; with an empty path, the check goes
  // by the name alone.
  EXPECT_TRUE(engine.cardList.IsCardListed(u"Backup", u""));
}

}  // namespace
