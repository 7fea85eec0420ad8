// The controls gallery: two pages of every control on the virtual screen (SDL or headless, as
// VELNOR_DISPLAY says). The status line at the bottom names the last notification the gallery
// heard, so a person (or a test) sees what each control tells its parent.
#include "tools/gallery/Gallery.h"

#include <cstdio>
#include <string>

#include "platform/ui/controls/ListView.h"
#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/controls/TreeView.h"
#include "platform/ui/controls/UpDown.h"
#include "platform/ui/display/Display.h"
#include "platform/ui/window/Screen.h"

namespace gallery {

namespace {

std::u16string Number(int value) { return Ascii(std::to_string(value)); }

std::u16string ControlText(HWND control) {
  char16_t text[256] = {};
  GetWindowTextW(control, text, 256);
  return text;
}

// The size field follows its spin as the new card wizard's does: only the sign of a step
// counts, the field stays within 1 to 256, and the spin never writes the field itself.
void StepSize(HWND window, const NMUPDOWN& step) {
  const HWND field = GetDlgItem(window, kSizeEdit);
  const std::u16string text = ControlText(field);
  if (text.empty()) return;
  int size = 0;
  for (char16_t digit : text) size = size * 10 + (digit - u'0');
  if (step.iDelta > 0 && size < 256) ++size;
  if (step.iDelta < 0 && size > 1) --size;
  SetWindowTextW(field, Number(size).c_str());
}

std::u16string TreeItemText(HWND tree, HTREEITEM item) {
  char16_t text[128] = {};
  TVITEMW described;
  described.mask = TVIF_TEXT;
  described.hItem = item;
  described.pszText = text;
  described.cchTextMax = 128;
  TreeView_GetItem(tree, &described);
  return text;
}

void OnNotify(HWND window, const NMHDR& header) {
  const std::u16string from = Number(static_cast<int>(header.idFrom));
  if (header.code == UDN_DELTAPOS) {
    const auto& step = reinterpret_cast<const NMUPDOWN&>(header);
    StepSize(window, step);
    SetStatus(window, u"UDN_DELTAPOS " + from + (step.iDelta > 0 ? u" +" : u" ") + Number(step.iDelta));
  } else if (header.code == TVN_ITEMEXPANDINGW) {
    const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
    if (change.action == TVE_EXPAND) FillFolder(header.hwndFrom, change);
    SetStatus(window, u"TVN_ITEMEXPANDING " + from + u" " + TreeItemText(header.hwndFrom, change.itemNew.hItem));
  } else if (header.code == TVN_SELCHANGEDW) {
    const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
    SetStatus(window, u"TVN_SELCHANGED " + from + u" " + TreeItemText(header.hwndFrom, change.itemNew.hItem));
  }
}

void OnCommand(HWND window, WPARAM wParam) {
  const int id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  const std::u16string from = Number(id);
  if (id == kToListsButton && code == BN_CLICKED) {
    ShowPage(window, 2);
  } else if (id == kToFieldsButton && code == BN_CLICKED) {
    ShowPage(window, 1);
  } else if (code == BN_CLICKED) {
    const HWND button = GetDlgItem(window, id);
    const bool checked = SendMessageW(button, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED);
    SetStatus(window, u"BN_CLICKED " + from + (id == kExplorerCheck ? (checked ? u" checked" : u" unchecked") : u""));
  } else if (code == EN_CHANGE) {
    // A password's text stays in its field; the status tells only how long it is.
    const HWND field = GetDlgItem(window, id);
    const bool secret = (GetWindowLongW(field, GWL_STYLE) & ES_PASSWORD) != 0;
    SetStatus(window, u"EN_CHANGE " + from + u" " +
                          (secret ? Number(GetWindowTextLengthW(field)) + u" characters" : ControlText(field)));
  } else if (code == EN_SETFOCUS) {
    SetStatus(window, u"EN_SETFOCUS " + from);
  } else if (code == CBN_SELCHANGE) {
    const HWND list = GetDlgItem(window, id);
    const auto index = SendMessageW(list, CB_GETCURSEL, 0, 0);
    char16_t text[64] = {};
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    SetStatus(window, u"CBN_SELCHANGE " + from + u" " + text);
  }
}

LRESULT MainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreateFieldsPage(window);
      CreateListsPage(window);
      ShowPage(window, 1);
      return 0;
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_DRAWITEM: {
      // Controls that handle their own notifications get them first, as the product's list
      // control does.
      LRESULT result = 0;
      if (ReflectToControl(window, message, wParam, lParam, &result)) return result;
      if (message == WM_NOTIFY) OnNotify(window, *reinterpret_cast<const NMHDR*>(lParam));
      if (message == WM_COMMAND) OnCommand(window, wParam);
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (wParam == SETTINGCHANGE_RESET) {
        MoveWindow(window, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), TRUE);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

void SetStatus(HWND window, const std::u16string& text) {
  SetWindowTextW(GetDlgItem(window, kStatus), text.c_str());
}

}  // namespace gallery

int main(int argc, char** argv) {
  using namespace gallery;
  StartDisplay();
  InitCommonControls();
  WNDCLASSW main;
  main.lpfnWndProc = MainProcedure;
  main.hbrBackground = GetStockBrush(WHITE_BRUSH);
  main.lpszClassName = u"VelnorGallery";
  RegisterClassW(&main);
  const HWND window = CreateWindowExW(0, u"VelnorGallery", u"Controls gallery", WS_POPUP | WS_VISIBLE, 0, 0,
                                      GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                      nullptr, nullptr);
  if (!window) return 1;
  // "--page 2" opens on the lists.
  if (argc >= 3 && std::string(argv[1]) == "--page" && std::string(argv[2]) == "2") ShowPage(window, 2);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
