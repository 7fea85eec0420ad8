// What the tests of the change-password dialog and the card properties dialog share: the probe
// program on the headless display over the test program's device, with real card and key files,
// driven through automation as a user would (typing, tapping fields, keys and list entries, the
// Return key). The probe lists every message a dialog showed before its box opens; the box itself
// is closed with a tap on its button, as a user would.
//
// The probe must share the test's device, whose runtime folder holds the automation channel:
// each test makes its cards in a folder of its own there and removes them and their list
// entries again.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/CardHeader.h"
#include "engine/CardKey.h"
#include "engine/CardListStore.h"
#include "engine/KeyFile.h"
#include "platform/core/Text.h"
#include "platform/files/FileOperations.h"
#include "platform/registry/Registry.h"
#include "platform/ui/automation/AutomationClient.h"
#include "skin/RegSettings.h"
#include "tests/support/Picture.h"
#include "tests/uiwindow/AutomationTestSupport.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace card_edit_test {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::ChildProgram;
using testing_support::FindInTree;

constexpr int kOpenChangePassword = 201;
constexpr int kOpenProperties = 202;
constexpr int kOldField = 838;
constexpr int kNewField = 839;
constexpr int kRetypeField = 840;
constexpr int kPasswordButton = 837;
constexpr int kNameField = 839;
constexpr int kTimeoutList = 840;

constexpr char kCardsFolder[] = "Edited";
constexpr std::u16string_view kVaultFile = u"\\Edited\\Velnor\\Data\\Vault.nbl";
constexpr std::u16string_view kPhotosFile = u"\\Edited\\Velnor\\Data\\Photos.nbl";
constexpr std::u16string_view kGoneFile = u"\\Edited\\Velnor\\Data\\Gone.nbl";
constexpr std::u16string_view kListedNames[] = {u"Vault", u"Photos", u"Gone"};
// A folder in the device's root takes a card name as much as a listed card does.
constexpr char kRootFolder[] = "Tunes";
constexpr char kOldPassword[] = "opensesame";
constexpr char kNewPassword[] = "N3w#pass";

// The content margin of both dialogs, in scale units: the meter runs from it to the fields'
// right edge.
constexpr int kContentMargin = 6;
// Left out of picture comparisons: its clock moves on.
constexpr int kTaskBarHeight = 26;

// A pixel differs when a channel differs by more than this; a picture passes while at most
// kDifferentShare of its pixels differ. Font hinting moves a few edge pixels; a control in the
// wrong place or colour changes far more.
constexpr int kChannelTolerance = 64;
constexpr double kDifferentShare = 0.02;

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const Rgb&) const = default;
};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kOrange{255, 128, 64};
constexpr Rgb kYellow{255, 255, 0};

class Shot {
 public:
  explicit Shot(testing_support::Picture picture) : picture_(std::move(picture)) {}
  Rgb At(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture_.width) + static_cast<std::size_t>(x)) * 3;
    return {picture_.rgb[at], picture_.rgb[at + 1], picture_.rgb[at + 2]};
  }
  int CountDark(int left, int top, int right, int bottom) const {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const Rgb pixel = At(x, y);
        count += pixel.red < 100 && pixel.green < 100 && pixel.blue < 100 ? 1 : 0;
      }
    }
    return count;
  }
  const testing_support::Picture& picture() const { return picture_; }

 private:
  testing_support::Picture picture_;
};


// Polls a fixed number of times; the program works between the looks.
inline bool Eventually(const std::function<bool()>& condition) {
  for (int tries = 0; tries < 500; ++tries) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

struct CardArguments {
  std::string name = "Vault";
  std::string file = platform::Utf16ToUtf8(kVaultFile);
  std::string sizeText = "16.0 MB";
  std::uint32_t timeout = 300000;
  std::uint32_t passwordRequired = 1;
  bool mounted = false;

  std::vector<std::string> Words() const {
    std::vector<std::string> words{"--name",    name,   "--file", file, "--size-text", sizeText, "--timeout",
                                   std::to_string(timeout), "--password-required", std::to_string(passwordRequired)};
    if (mounted) words.push_back("--mounted");
    return words;
  }
};

class CardEditDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveCards();
    fs::create_directories(root_ / kCardsFolder / "Velnor" / "Data");
    MakeCardFile(kVaultFile, 1);
    engine::CardKey key;
    ASSERT_TRUE(engine::WriteKeyFile(device_, KeyFile(), platform::Utf8ToUtf16(kOldPassword), key, true));
    ASSERT_TRUE(store.AddCardToList(u"Vault", kVaultFile));
  }
  void TearDown() override {
    client_.reset();
    probe_.reset();
    RemoveCards();
  }
  void RemoveCards() {
    for (std::u16string_view name : kListedNames) {
      registry.DeleteKey(platform::RootKey::CurrentUser, std::u16string(engine::kCardListKey) + std::u16string(name));
    }
    fs::remove_all(root_ / kCardsFolder);
    fs::remove_all(root_ / kRootFolder);
  }

  void MakeCardFile(std::u16string_view path, std::uint32_t passwordRequired) {
    const engine::CardHeader header{.size = 16u << 20, .used = 1u << 20, .passwordRequired = passwordRequired,
                                    .timeout = 300000};
    ASSERT_TRUE(platform::WriteFileWhole(device_, path, engine::EncodeCardHeader(header)));
  }
  static std::u16string KeyFile() { return engine::KeyFilePathOf(kVaultFile); }
  fs::path HostKeyFile() const { return root_ / kCardsFolder / "Velnor" / "Data" / "Vault.sys"; }
  bool Opens(const std::string& password) {
    engine::CardKey key;
    return engine::ReadKeyFile(device_, KeyFile(), platform::Utf8ToUtf16(password), key);
  }
  std::string KeyFileBytes() const {
    std::ifstream in(HostKeyFile(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  void Start(const std::string& screen, const CardArguments& card = {}) {
    screen_ = screen;
    scale_ = screen == "480x640" ? 2 : 1;
    client_.reset();
    probe_.emplace(testing_support::TestProgram("carddialogs_probe"), card.Words(),
                   std::vector<std::string>{"VELNOR_AUTOMATION=1", "VELNOR_DISPLAY=headless", "VELNOR_SCREEN=" + screen});
    client_.emplace(testing_support::ConnectToProgram(probe_->pid()));
    ASSERT_TRUE(Eventually([&] { return ProbeLine(kOpenProperties).has_value(); }));
  }
  void Open(int button) {
    const auto opener = ProbeLine(button);
    ASSERT_TRUE(opener);
    Tap((*opener)["rect"]);
    ASSERT_TRUE(Eventually([&] { return Front().has_value(); }));
  }

  json Tree() { return client_->Request({{"command", "tree"}}).value("windows", json::array()); }
  // A window of the probe's own, behind the dialogs.
  std::optional<json> ProbeLine(int id) {
    return FindInTree(Tree(), [&](const json& w) { return w["id"] == id && (w["class"] == "STATIC" || w["class"] == "BUTTON"); });
  }
  std::string Told() {
    const auto line = ProbeLine(100);
    return line ? (*line)["text"].get<std::string>() : "";
  }
  std::string Messages() {
    const auto line = ProbeLine(101);
    return line ? (*line)["text"].get<std::string>() : "";
  }
  // The dialog in front: the first visible top-level window called "Velnor" (the tree lists the
  // topmost first).
  std::optional<json> Front() {
    for (const json& window : Tree()) {
      if (window["text"] == "Velnor" && window["visible"] == true) return window;
    }
    return std::nullopt;
  }
  std::optional<json> Control(int id) {
    const auto front = Front();
    if (!front) return std::nullopt;
    return FindInTree((*front)["children"], [&](const json& w) { return w["id"] == id; });
  }
  json Must(int id) {
    const auto control = Control(id);
    EXPECT_TRUE(control) << "no control " << id;
    return control.value_or(json::object());
  }
  // The message box: drawn by itself, known by its width once fully open.
  std::optional<json> MessageBox() {
    for (const json& window : Tree()) {
      const json& rect = window["rect"];
      if (window["visible"] == true && rect[2].get<int>() - rect[0].get<int>() == 236 * scale_) return window;
    }
    return std::nullopt;
  }
  // Taps the box's one button, in its lower part, and waits for it to go.
  void CloseMessage() {
    ASSERT_TRUE(Eventually([&] { return MessageBox().has_value(); })) << "no message box";
    const json rect = (*MessageBox())["rect"];
    TapAt((rect[0].get<int>() + rect[2].get<int>()) / 2, rect[3].get<int>() - 20 * scale_);
    ASSERT_TRUE(Eventually([&] { return !MessageBox().has_value(); })) << "the message box stayed";
  }

  void Request(const json& request) { ASSERT_EQ(client_->Request(request)["ok"], true) << request.dump(); }
  void TapAt(int x, int y) { Request({{"command", "tap"}, {"x", x}, {"y", y}}); }
  void Tap(const json& rect) {
    TapAt((rect[0].get<int>() + rect[2].get<int>()) / 2, (rect[1].get<int>() + rect[3].get<int>()) / 2);
  }
  void TapKey(const std::string& label) {
    const auto key = FindInTree(Tree(), [&](const json& w) {
      return w["class"] == "MenuBarKey" && w["text"] == label && w["visible"] == true;
    });
    ASSERT_TRUE(key) << label;
    Tap((*key)["rect"]);
  }
  void Type(const std::string& text) { Request({{"command", "text"}, {"text", text}}); }
  void Press(const std::string& key) { Request({{"command", "key"}, {"name", key}}); }
  // Empties a field whatever its caret, then types into it.
  void Replace(int id, const std::string& text) {
    const json field = Must(id);
    Tap(field["rect"]);
    const int length = field.contains("textLength") ? field["textLength"].get<int>()
                                                    : static_cast<int>(field.value("text", std::string()).size());
    for (int i = 0; i < length; ++i) {
      Press("BackSpace");
      Press("Delete");
    }
    if (!text.empty()) Type(text);
  }
  bool Focused(int id) { return Must(id).value("focus", false); }
  // A tap on the dialog's white body just above its first row, where no control and no input
  // panel lies: it puts the input panel away.
  void TapBody(int firstRowControl) {
    const json rect = Must(firstRowControl)["rect"];
    TapAt(2 * scale_, rect[1].get<int>() - 4 * scale_);
  }

  Shot Screenshot(const std::string& name) {
    const fs::path file = fs::temp_directory_path() / ("cardedit-" + std::to_string(::getpid()) + "-" + name + "-" + screen_ + ".png");
    Request({{"command", "idle"}});
    Request({{"command", "shot"}, {"path", file.string()}});
    auto picture = testing_support::ReadPng(file);
    fs::remove(file);
    EXPECT_TRUE(picture) << file;
    return Shot(picture.value_or(testing_support::Picture{}));
  }
  void CompareWithReference(const std::string& name) {
    const std::string file = name + "-" + screen_ + ".png";
    const fs::path shot = fs::temp_directory_path() / ("cardedit-" + std::to_string(::getpid()) + "-" + file);
    Request({{"command", "idle"}});
    Request({{"command", "shot"}, {"path", shot.string()}});
    const fs::path reference = fs::path(VELNOR_CARD_DIALOGS_REFERENCE_DIR) / file;
    if (std::getenv("VELNOR_UPDATE_REFERENCE") != nullptr) {
      fs::copy_file(shot, reference, fs::copy_options::overwrite_existing);
    }
    const auto taken = testing_support::ReadPng(shot);
    const auto expected = testing_support::ReadPng(reference);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(expected) << "no reference picture " << reference;
    // Below the task bar, whose clock moves on.
    EXPECT_LE(testing_support::DifferentShare(*taken, *expected, kTaskBarHeight * scale_, kChannelTolerance),
              kDifferentShare) << "compare " << shot << " with " << reference;
    if (!HasFailure()) fs::remove(shot);
  }

  const platform::Device& device_ = platform::ThisDevice();
  const fs::path root_ = device_.root();
  platform::Registry registry{device_};
  CRegSettings settings{registry};
  engine::CardListStore store{registry, settings, device_};
  std::string screen_;
  int scale_ = 1;
  std::optional<ChildProgram> probe_;
  std::optional<platform::AutomationClient> client_;
};

}  // namespace card_edit_test
