// What the card manager's end-to-end tests share: the real program started on the fixture's
// fresh device on the headless display, and the ways a user reaches it through uictl: the keys
// of the menu bar, the open menus, the card list's rows, the dialog in front and the message
// box. The program is killed when the test object goes, after the fixture has dismounted every
// card and stopped the host.
#pragma once

#include <sys/types.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/dismount/CardDeviceTest.h"

namespace cardmanager_test {

// The centre of a rectangle [left, top, right, bottom] as the window tree gives it.
std::pair<int, int> CentreOf(const nlohmann::json& rect);

class CardManagerFixture : public dismount_test::CardDeviceTest {
 protected:
  // A card of 4 MB made by velnorctl, with a password when one is given.
  void CreateCard(const std::string& name, const std::string& password = "");
  // Starts the program on a screen of that size ("240x320") and waits for its main window.
  void Start(const std::string& screen = "240x320", const std::vector<std::string>& arguments = {},
             bool askForAutomation = true);
  // Screen pixels per layout unit of the screen last started: 1 at 240x320, 2 at 480x640.
  int Scale() const { return scale_; }

  // uictl's answer, from the card manager or from another program on the device.
  testing_support::ProgramResult Ui(std::vector<std::string> words);
  testing_support::ProgramResult Ui(pid_t program, std::vector<std::string> words);
  nlohmann::json Tree();
  nlohmann::json Tree(pid_t program);
  std::optional<nlohmann::json> Window(const std::function<bool(const nlohmann::json&)>& match);
  // A visible key of a menu bar, by its label.
  std::optional<nlohmann::json> Key(const std::string& label);
  std::optional<nlohmann::json> CardList();
  // An item of the open menus, by its text.
  std::optional<nlohmann::json> MenuItem(const std::string& text);
  std::vector<std::string> MenuTexts();
  // The card list's row showing that card.
  std::optional<nlohmann::json> Row(const std::string& name);
  // The cards the list shows, top to bottom, without its blank rows.
  std::vector<std::string> CardNames();

  void TapAt(const nlohmann::json& rect);
  void HoldAt(const nlohmann::json& rect);
  void TapKey(const std::string& label);
  void TapItem(const std::string& text);
  void SelectRow(const std::string& name);

  // The skinned message box of the program: it draws its text itself, so it is known by its
  // width, 236 units.
  std::optional<nlohmann::json> MessageBox();
  std::optional<nlohmann::json> MessageBox(pid_t program);
  // The dialog in front: the first framework window of the tree, which lists the top-level
  // windows topmost first.
  std::optional<nlohmann::json> FrontDialog();

  std::optional<dismount_test::RunningProgram> manager_;

 private:
  int scale_ = 1;
};

}  // namespace cardmanager_test
