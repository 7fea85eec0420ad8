/*
 * Tests dismounting through a mount protocol whose device manager is a fake: the fixture mounts
 * Alpha, Beta and Gamma, a case can make Beta's deactivation fail or hang, and DismountCards must
 * report exactly the cards whose instance went away. A second test checks the bytes of the mount
 * change notice file.
 */
#include "engine/CardDismount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/CardKey.h"
#include "platform/core/Text.h"
#include "tests/engine/FakeDeviceManager.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempDevice.h"

namespace {

using engine::testing_doubles::FakeDeviceManager;
using Deactivation = FakeDeviceManager::Deactivation;
using Folders = std::vector<std::u16string>;

constexpr std::u16string_view kInstallFolder = u"\\Program Files\\Velnor\\";
// Far below the real minute, and far below how long a hanging deactivation takes here.
constexpr std::uint32_t kTimeLimitMs = 100;

class CardDismountTest : public ::testing::Test {
 protected:
  // The time limit is set before mounting so every later deactivation runs under it; handles keep
  // the mount order, so handles[1] is Beta.
  CardDismountTest() {
    protocol.SetTimeLimit(kTimeLimitMs);
    for (std::u16string_view name : {u"Alpha", u"Beta", u"Gamma"}) {
      handles.push_back(protocol.MountCard(u"\\" + std::u16string(name) + u".nbl", name, engine::kNoPasswordKey,
                                           1u << 20, 0));
    }
  }

  // A folder with no mounted card gives handle 0, so nonzero means still mounted.
  bool Mounted(std::u16string_view folder) const { return protocol.FindHandleByFolder(folder) != 0; }

  // Declared first because the registry and the protocol are built from its device, and members
  // are constructed in declaration order.
  testing_support::TempDevice temp;
  platform::Registry registry{temp.device()};
  std::shared_ptr<FakeDeviceManager> deviceManager = std::make_shared<FakeDeviceManager>(registry);
  engine::MountProtocol protocol{temp.device(), registry, deviceManager, std::u16string(kInstallFolder)};
  std::vector<std::uint32_t> handles;  // Alpha, Beta, Gamma
};

struct DismountCase {
  const char* label;
  std::u16string_view nameOrAll;
  std::optional<Deactivation> beta;  // how Beta's deactivation goes; nothing: it succeeds
  // Compared as a whole vector against what DismountCards returns, so the order of folders counts.
  Folders reported;
  Folders stillMounted;
};

class DismountOutcomes : public CardDismountTest, public ::testing::WithParamInterface<DismountCase> {};

// The main window turns a reported card's row to "not mounted", so a card whose instance lives
// on must never be reported, whether its deactivation failed or outlasted the time limit.
TEST_P(DismountOutcomes, ReportOnlyTheCardsWhoseInstanceIsGone) {
  const DismountCase& c = GetParam();
  ASSERT_EQ(handles.size(), 3u);
  // Only Beta gets a scripted deactivation; Alpha and Gamma always succeed, so the all cases show
  // that one failure or hang does not stop the others.
  if (c.beta) deviceManager->deactivationOf[handles[1]] = *c.beta;

  EXPECT_EQ(engine::DismountCards(protocol, c.nameOrAll), c.reported);

  for (std::u16string_view folder : {u"Alpha", u"Beta", u"Gamma"}) {
    const bool expected = std::find(c.stillMounted.begin(), c.stillMounted.end(), folder) != c.stillMounted.end();
    EXPECT_EQ(Mounted(folder), expected) << platform::Utf16ToUtf8(folder);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dismount, DismountOutcomes,
    ::testing::Values(
        DismountCase{"named", u"Beta", std::nullopt, {u"Beta"}, {u"Alpha", u"Gamma"}},
        DismountCase{"named_refused", u"Beta", Deactivation::Fails, {}, {u"Alpha", u"Beta", u"Gamma"}},
        DismountCase{"named_hanging", u"Beta", Deactivation::Hangs, {}, {u"Alpha", u"Beta", u"Gamma"}},
        DismountCase{"all", u"all", std::nullopt, {u"Alpha", u"Beta", u"Gamma"}, {}},
        DismountCase{"all_one_refused", u"all", Deactivation::Fails, {u"Alpha", u"Gamma"}, {u"Beta"}},
        DismountCase{"all_one_hanging", u"all", Deactivation::Hangs, {u"Alpha", u"Gamma"}, {u"Beta"}},
        DismountCase{"not_mounted", u"Delta", std::nullopt, {}, {u"Alpha", u"Beta", u"Gamma"}}),
    [](const ::testing::TestParamInfo<DismountCase>& testCase) { return std::string(testCase.param.label); });

// The notice is UTF-16 with a byte order mark, so a name beyond the ANSI code page arrives whole.
TEST(MountChangeNoticeFile, HoldsTheFolderAsUtf16WithAByteOrderMark) {
  testing_support::TempDevice temp;
  struct Case {
    std::u16string_view folder;
    std::vector<unsigned char> bytes;
  };
  // After the two mark bytes each character takes two bytes, low byte first.
  const Case cases[] = {
      {u"Work", {0xFF, 0xFE, 'W', 0, 'o', 0, 'r', 0, 'k', 0}},
      {u"\u0424\u043E\u0442\u043E", {0xFF, 0xFE, 0x24, 0x04, 0x3E, 0x04, 0x42, 0x04, 0x3E, 0x04}},
      {u"Caf\u00E9 \u20AC", {0xFF, 0xFE, 'C', 0, 'a', 0, 'f', 0, 0xE9, 0, ' ', 0, 0xAC, 0x20}},
  };
  // Each write must replace the previous notice: the file is compared whole after every case, so
  // leftover bytes from an earlier, longer folder name would fail.
  for (const Case& c : cases) {
    ASSERT_TRUE(engine::WriteMountChangeNotice(temp.device(), c.folder));
    const std::string written = testing_support::ReadFile(temp.root() / "Folder.txt");
    EXPECT_EQ(std::vector<unsigned char>(written.begin(), written.end()), c.bytes)
        << platform::Utf16ToUtf8(c.folder);
  }
}

}  // namespace
