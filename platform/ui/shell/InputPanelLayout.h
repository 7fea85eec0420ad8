// The input panel's keyboard as data: two pages of five rows, what each key does and where it
// lies in the panel. The panel draws and hit-tests from this alone, so a key is tapped where it
// is drawn; tests find keys by it.
//
// The letters page types small letters, digits and a few marks; its Shift key makes the next
// key typed a capital (once), and its "123" key turns to the symbols page, which holds the
// digits and every printable ASCII symbol and turns back with "abc". Both pages have Space,
// Del (backspace) and Enter. Pure data and arithmetic: no window, no state, any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/gdi/Geometry.h"
#include "platform/ui/window/WindowTypes.h"

namespace platform::shell {

enum class PanelPage { Letters, Symbols };

enum class PanelAction {
  Type,     // types its text (a letter as a capital while shifted)
  Press,    // presses and releases its virtual key
  Shift,    // turns the one-time shift on or off
  TurnTo,   // shows another page
};

struct PanelKey {
  std::u16string_view label;  // the text a Type key types; the caption of the others
  PanelAction action = PanelAction::Type;
  UINT virtualKey = 0;                // for Press
  PanelPage page = PanelPage::Letters;  // for TurnTo
  int units = 2;                      // width in half keys; every row is kPanelRowUnits wide
};

inline constexpr int kPanelRows = 5;
inline constexpr int kPanelRowUnits = 20;

// The keys of one row of a page, left to right.
std::span<const PanelKey> PanelRow(PanelPage page, int row);

// A key and its box in a panel client area of the given size.
struct PlacedPanelKey {
  const PanelKey* key = nullptr;
  RECT box{};  // the key's whole cell; it is drawn a pixel inside
};
std::vector<PlacedPanelKey> PlacePanelKeys(PanelPage page, int width, int height);
// The key whose cell holds the point; null outside every cell.
const PanelKey* PanelKeyAt(PanelPage page, POINT point, int width, int height);

// What a key shows, and what a Type key types: its label, a letter as a capital while shifted.
std::u16string PanelKeyText(const PanelKey& key, bool shifted);

}  // namespace platform::shell
