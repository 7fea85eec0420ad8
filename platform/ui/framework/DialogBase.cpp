/*
 * Builds a modal dialog from a template in the program's resource module. Create makes the dialog
 * font and its base units, converts every place from dialog units to pixels, and creates the
 * window and its controls. DoModal disables the owner, sends WM_INITDIALOG and runs its own
 * message loop until EndDialog sets ended_. It then re-enables the owner, destroys the window and
 * answers the result.
 */
#include "platform/ui/framework/DialogBase.h"

#include <mutex>

#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/window/Screen.h"

namespace platform {

namespace {

constexpr const char16_t* kDialogClass = u"Dialog";

void RegisterDialogClass() {
  static std::once_flag registered;
  // call_once registers the class a single time, even when dialogs are first made on several
  // threads.
  std::call_once(registered, [] {
    InitCommonControls();
    WNDCLASSW dialogClass;
    dialogClass.lpfnWndProc = DefWindowProcW;
    dialogClass.hbrBackground = GetStockBrush(WHITE_BRUSH);
    dialogClass.lpszClassName = kDialogClass;
    RegisterClassW(&dialogClass);
  });
}

HWND TopLevelOf(HWND window) {
  while (window && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0) window = GetParent(window);
  return window;
}

}  // namespace

CDialogBase::CDialogBase(int templateId, CWindowBase* parent) : templateId_(templateId), parent_(parent) {}

const MessageMap* CDialogBase::ThisMessageMap() {
  static const MessageMap map{CWindowBase::ThisMessageMap(), {}};
  return &map;
}

bool CDialogBase::Create(const DialogTemplate& dialogTemplate, HWND parent) {
  RegisterDialogClass();
  // Without DS_SETFONT the template's face and size are ignored, and System at 8 points is used.
  const bool ownFont = (dialogTemplate.style & DS_SETFONT) != 0;
  font_ = CreateDialogFont(ownFont ? dialogTemplate.fontFace : u"System", ownFont ? dialogTemplate.fontPoints : 8);
  baseUnits_ = BaseUnitsOf(font_);
  RECT place = MapDialogRect({dialogTemplate.x, dialogTemplate.y, dialogTemplate.x + dialogTemplate.cx,
                              dialogTemplate.y + dialogTemplate.cy});
  if ((dialogTemplate.style & DS_CENTER) != 0) {
    // For example, a 200-pixel-wide dialog at left 10 on a 1000-pixel screen moves by
    // (1000-200)/2-10 = 390, to left 400.
    OffsetRect(place, (GetSystemMetrics(SM_CXSCREEN) - RectWidth(place)) / 2 - place.left,
               (GetSystemMetrics(SM_CYSCREEN) - RectHeight(place)) / 2 - place.top);
  }
  // WS_VISIBLE is removed so the dialog stays hidden until DoModal shows it after initialisation;
  // a dialog that is not a child becomes a popup.
  DWORD style = dialogTemplate.style & ~WS_VISIBLE;
  if ((style & WS_CHILD) == 0) style |= WS_POPUP;
  const std::u16string caption(dialogTemplate.caption);
  if (!CreateEx(dialogTemplate.exStyle, kDialogClass, caption.c_str(), style, place, parent, 0)) return false;
  for (const DialogItemTemplate& item : dialogTemplate.items) {
    const RECT at = MapDialogRect({item.x, item.y, item.x + item.cx, item.y + item.cy});
    const std::u16string className(item.className);
    const std::u16string text(item.text);
    const HWND control = CreateWindowExW(item.exStyle, className.c_str(), text.c_str(), item.style | WS_CHILD, at.left,
                                         at.top, RectWidth(at), RectHeight(at), GetSafeHwnd(),
                                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), nullptr, nullptr);
    if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(&font_), FALSE);
  }
  return true;
}

bool CDialogBase::RunsInside(HWND window) const {
  return window && (window == GetSafeHwnd() || IsChild(GetSafeHwnd(), window));
}

INT_PTR CDialogBase::DoModal() {
  const ResourceModule* module = ModuleOf(GetModuleHandleW(nullptr));
  const DialogTemplate* found = module != nullptr ? FindResource(module->dialogs, templateId_) : nullptr;
  const HWND owner = TopLevelOf(parent_ != nullptr ? parent_->GetSafeHwnd() : HWND());
  ended_ = false;
  result_ = -1;
  if (found == nullptr || !Create(*found, owner)) return -1;
  const HWND window = GetSafeHwnd();
  // The owner waits from the start, so the dialog's initialisation already runs modally.
  const bool disabledOwner = owner && IsWindowEnabled(owner) && !EnableWindow(owner, FALSE);
  // A nonzero answer from OnInitDialog asks for the default focus; this is skipped when the dialog
  // already ended during initialisation.
  if (SendMessageW(window, WM_INITDIALOG, 0, 0) != 0 && !ended_) {
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      const LONG_PTR style = GetWindowLongW(child, GWL_STYLE);
      if ((style & WS_VISIBLE) != 0 && (style & WS_DISABLED) == 0 && (style & WS_TABSTOP) != 0) {
        SetFocus(child);
        break;
      }
    }
  }
  if (!ended_) {
    ShowWindow(window, SW_SHOW);
    MSG message;
    while (!ended_ && IsWindow(window)) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      // GetMessageW took the WM_QUIT meant for the application's loop; posting it again lets that
      // loop end too.
      if (got == 0) {
        PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      if (got < 0) break;
      if (PreTranslateMessage(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // The owner comes back before the dialog goes, so it takes the activation.
  if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(window)) {
    ShowWindow(window, SW_HIDE);
    DestroyWindow();
  }
  if (owner && IsWindow(owner) && IsWindowVisible(owner)) SetActiveWindow(owner);
  // Answers -1 when the loop stopped for any reason other than EndDialog: WM_QUIT, a GetMessageW
  // error or the window being destroyed.
  return ended_ ? result_ : -1;
}

void CDialogBase::EndDialog(INT_PTR result) {
  result_ = result;
  ended_ = true;
  // Wakes the modal loop should it be waiting.
  if (GetSafeHwnd()) PostMessageW(GetSafeHwnd(), WM_NULL, 0, 0);
}

bool CDialogBase::PreTranslateMessage(MSG& message) {
  // Only key-downs aimed at the dialog or one of its descendants are taken; keys in other windows
  // pass on.
  if (message.message != WM_KEYDOWN || !RunsInside(message.hwnd)) return false;
  if (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE) {
    SendMessageW(GetSafeHwnd(), WM_COMMAND, message.wParam == VK_RETURN ? IDOK : IDCANCEL, 0);
    return true;
  }
  return false;
}

bool CDialogBase::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The base runs first, so reflected notifications and the routes of derived maps win over the
  // defaults below.
  if (CWindowBase::OnWndMsg(message, wParam, lParam, result)) return true;
  switch (message) {
    case WM_INITDIALOG:
      result = OnInitDialog();
      return true;
    case WM_COMMAND:
      // Codes 0 and 1 are a click or menu and an accelerator; other notifications from a control
      // with id IDOK or IDCANCEL are not treated as OK or Cancel.
      if (HIWORD(wParam) > 1) return false;
      if (LOWORD(wParam) == IDOK) {
        OnOK();
        return true;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return true;
      }
      return false;
    case WM_CLOSE:
      OnCancel();
      return true;
    default:
      return false;
  }
}

}  // namespace platform
