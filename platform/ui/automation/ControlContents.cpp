/*
 * Adds the visible contents of standard controls to a window-tree node. AddControlContents matches
 * the node's "class" and questions the control with messages sent under a timeout. Each Describe
 * function writes its own fields; a question that times out just leaves its field out, and lists
 * are cut at kMostRows entries. Texts are read into null-filled UTF-16 buffers, cut at the first
 * null and stored as UTF-8.
 */
#include "platform/ui/automation/ControlContents.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Text.h"
#include "platform/ui/controls/ListView.h"
#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/controls/TreeView.h"
#include "platform/ui/controls/UpDown.h"
#include "platform/ui/window/User.h"

namespace platform {

namespace {

using nlohmann::json;

// A control busy for longer than this reports no contents rather than stall the reader.
constexpr UINT kAskTimeout = 500;
// Long lists are cut here; a test looks at what fits on a screen or two.
constexpr int kMostRows = 500;

// The control's answer, or nothing when it did not answer in time. Every answer read here fits
// in 32 bits (counts, indexes, flags, item numbers), signed as the controls give it.
std::optional<LRESULT> Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // SMTO_ABORTIFHUNG and the 500 ms limit keep a hung control from stalling the reader. A zero
  // return means the call failed or timed out.
  DWORD answer = 0;
  if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kAskTimeout, &answer) == 0) {
    return std::nullopt;
  }
  // The DWORD answer is sign-extended through int32, so 0xFFFFFFFF comes back as -1 (LB_ERR)
  // rather than a large count.
  return static_cast<LRESULT>(static_cast<std::int32_t>(answer));
}

std::string Utf8(const std::u16string& text) { return Utf16ToUtf8(text); }

// One extra character leaves room for the terminator: a length of 5 gives a buffer of 6.
std::u16string Buffer(std::size_t length) { return std::u16string(length + 1, u'\0'); }

// Cuts at the first null, dropping an unused buffer tail when the control wrote less than it
// announced.
std::u16string Trimmed(std::u16string text) {
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

// The client rectangle is moved to screen coordinates and returned as [left, top, right, bottom].
json ScreenRect(HWND window, RECT rect) {
  POINT topLeft{rect.left, rect.top};
  ClientToScreen(window, &topLeft);
  return json{topLeft.x, topLeft.y, topLeft.x + RectWidth(rect), topLeft.y + RectHeight(rect)};
}

void DescribeEdit(HWND window, json& node) {
  const auto length = Ask(window, WM_GETTEXTLENGTH, 0, 0);
  if (!length) return;
  // Password edits are recognized by their ES_PASSWORD style.
  if ((GetWindowLongW(window, GWL_STYLE) & ES_PASSWORD) != 0) {
    // A password's characters never leave the program; its length tells a test enough.
    node["password"] = true;
    node["textLength"] = *length;
    return;
  }
  std::u16string text = Buffer(static_cast<std::size_t>(*length));
  // wParam is the buffer size including the terminator.
  Ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  node["text"] = Utf8(Trimmed(text));
}

// Stops at the count, at kMostRows, or at the first length that times out or is negative (LB_ERR).
// Any earlier entries are kept.
std::vector<std::string> Entries(HWND window, UINT countMessage, UINT lengthMessage, UINT textMessage) {
  std::vector<std::string> entries;
  const auto count = Ask(window, countMessage, 0, 0);
  for (LRESULT index = 0; count && index < *count && index < kMostRows; ++index) {
    const auto length = Ask(window, lengthMessage, static_cast<WPARAM>(index), 0);
    if (!length || *length < 0) break;
    std::u16string text = Buffer(static_cast<std::size_t>(*length));
    // The text call's result is not checked; Trimmed handles a short or empty answer.
    Ask(window, textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    entries.push_back(Utf8(Trimmed(text)));
  }
  return entries;
}

void DescribeComboBox(HWND window, json& node) {
  node["items"] = Entries(window, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
  if (const auto selection = Ask(window, CB_GETCURSEL, 0, 0)) node["selection"] = *selection;
  if (const auto dropped = Ask(window, CB_GETDROPPEDSTATE, 0, 0)) node["dropped"] = *dropped != 0;
}

void DescribePopupList(HWND window, json& node) {
  const std::vector<std::string> entries = Entries(window, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
  json items = json::array();
  for (std::size_t index = 0; index < entries.size(); ++index) {
    json item{{"text", entries[index]}};
    RECT rect;
    // The item's rectangle is added only when the list gives one; LB_ERR leaves it out.
    const auto shown = Ask(window, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rect));
    if (shown && *shown != LB_ERR) item["rect"] = ScreenRect(window, rect);
    items.push_back(std::move(item));
  }
  node["items"] = std::move(items);
}

void DescribeListView(HWND window, json& node) {
  json columns = json::array();
  // Columns are probed one by one until LVM_GETCOLUMNW answers 0 or times out, capped at
  // kMostRows.
  for (int column = 0; column < kMostRows; ++column) {
    char16_t title[128] = {};
    LVCOLUMNW description;
    description.mask = LVCF_TEXT | LVCF_WIDTH;
    description.pszText = title;
    description.cchTextMax = 128;
    const auto found = Ask(window, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&description));
    if (!found || *found == 0) break;
    // Titles longer than 127 characters arrive cut by cchTextMax.
    columns.push_back({{"text", Utf8(title)}, {"width", description.cx}});
  }
  json rows = json::array();
  const auto count = Ask(window, LVM_GETITEMCOUNT, 0, 0);
  for (LRESULT row = 0; count && row < *count && row < kMostRows; ++row) {
    json texts = json::array();
    // At least one column is read, so a list view without columns still reports each item's own
    // text (subitem 0).
    for (std::size_t column = 0; column < std::max<std::size_t>(columns.size(), 1); ++column) {
      char16_t text[256] = {};
      LVITEMW item;
      item.iSubItem = static_cast<int>(column);
      item.pszText = text;
      item.cchTextMax = 256;
      Ask(window, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
      texts.push_back(Utf8(text));
    }
    // Only the selected and focused bits are asked for; a timeout reads as neither.
    const auto state = Ask(window, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED | LVIS_FOCUSED).value_or(0);
    json described{{"texts", texts},
                   {"selected", (state & LVIS_SELECTED) != 0},
                   {"focused", (state & LVIS_FOCUSED) != 0}};
    // LVM_GETITEMRECT takes the rectangle kind in left; LVIR_BOUNDS asks for the whole item.
    RECT rect{LVIR_BOUNDS, 0, 0, 0};
    if (Ask(window, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect)).value_or(0) != 0) {
      described["rect"] = ScreenRect(window, rect);
    }
    rows.push_back(std::move(described));
  }
  node["columns"] = std::move(columns);
  node["rows"] = std::move(rows);
  if (const auto page = Ask(window, LVM_GETCOUNTPERPAGE, 0, 0)) node["countPerPage"] = *page;
  if (const auto top = Ask(window, LVM_GETTOPINDEX, 0, 0)) node["topIndex"] = *top;
}

void DescribeTreeView(HWND window, json& node) {
  json items = json::array();
  // A timeout becomes a null item, which ends whichever walk is under way.
  auto next = [&](HTREEITEM item, UINT code) {
    return reinterpret_cast<HTREEITEM>(Ask(window, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)).value_or(0));
  };
  // Walks in visible order, so children of collapsed items are skipped; stops after kMostRows
  // items.
  for (HTREEITEM item = next(nullptr, TVGN_ROOT); item != nullptr && items.size() < kMostRows;
       item = next(item, TVGN_NEXTVISIBLE)) {
    char16_t text[256] = {};
    TVITEMW described;
    described.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN;
    described.hItem = item;
    described.pszText = text;
    described.cchTextMax = 256;
    described.stateMask = TVIS_EXPANDED | TVIS_SELECTED;
    if (Ask(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&described)).value_or(0) == 0) break;
    int level = 0;
    // The depth is the number of parents: a root item has level 0.
    for (HTREEITEM up = next(item, TVGN_PARENT); up != nullptr; up = next(up, TVGN_PARENT)) ++level;
    json entry{{"text", Utf8(text)},
               {"level", level},
               {"expanded", (described.state & TVIS_EXPANDED) != 0},
               {"selected", (described.state & TVIS_SELECTED) != 0},
               {"hasChildren", described.cChildren != 0}};
    RECT rect;
    std::memcpy(static_cast<void*>(&rect), &item, sizeof item);  // TVM_GETITEMRECT takes the item in the rectangle
    // TRUE asks for the text's rectangle only, not the whole row.
    if (Ask(window, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)).value_or(0) != 0) {
      entry["rect"] = ScreenRect(window, rect);
    }
    items.push_back(std::move(entry));
  }
  node["items"] = std::move(items);
}

}  // namespace

// The node must already carry "class". A class with no match here adds nothing.
void AddControlContents(HWND window, json& node) {
  std::string kind = node.value("class", std::string());
  // A framework window is a twin of a standard class and holds the same contents.
  constexpr std::string_view kFrameworkTwin = "Framework:";
  if (kind.starts_with(kFrameworkTwin)) kind.erase(0, kFrameworkTwin.size());
  auto is = [&](const char16_t* name) {
    const std::string wanted = Utf16ToUtf8(name);
    // The wanted name is converted to UTF-8 and compared with ASCII case folding, so "edit"
    // matches WC_EDITW's "Edit".
    if (wanted.size() != kind.size()) return false;
    for (std::size_t i = 0; i < kind.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(kind[i])) != std::tolower(static_cast<unsigned char>(wanted[i]))) {
        return false;
      }
    }
    return true;
  };
  if (is(WC_EDITW)) {
    DescribeEdit(window, node);
  } else if (is(WC_COMBOBOXW)) {
    DescribeComboBox(window, node);
  } else if (is(WC_COMBOLBOXW)) {
    DescribePopupList(window, node);
  } else if (is(WC_LISTVIEWW)) {
    DescribeListView(window, node);
  } else if (is(WC_TREEVIEWW)) {
    DescribeTreeView(window, node);
  } else if (is(UPDOWN_CLASSW)) {
    // An up-down control reports only its 32-bit position.
    if (const auto position = Ask(window, UDM_GETPOS32, 0, 0)) node["position"] = *position;
  }
}

}  // namespace platform
