// A small program on the framework for the automation tests: a full-screen main dialog with a
// menu bar ("Tools" drop-down, "Exit"), a line that tells what reached it, and a confirmation
// dialog with its own menu bar that can open a nested dialog.
#include <string>

#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/framework/AppBase.h"
#include "platform/ui/framework/DialogBase.h"
#include "platform/ui/menus/Menus.h"
#include "platform/ui/shell/Shell.h"

using namespace platform;

namespace {

// Ids 32815 and 32816 form the range that CDemoMain routes to OnCard.
constexpr MenuItemTemplate kOperations[] = {{MF_STRING, 32815, u"Mount", {}}, {MF_STRING, 32816, u"Dismount", {}}};
// "Card Operations" sits at position 1 here, which OnInitMenuPopup reports as "popup 1".
constexpr MenuItemTemplate kTools[] = {{MF_STRING, 32777, u"New Card", {}},
                                       {MF_POPUP, 0, u"Card Operations", kOperations},
                                       {MF_SEPARATOR, 0, u"", {}},
                                       {MF_STRING | MF_CHECKED, 32782, u"About", {}}};
constexpr MenuItemTemplate kMenu[] = {{MF_POPUP, 0, u"Tools", kTools}};
constexpr MenuTemplate kMenu128{kMenu};
// The second value of each button matches a string entry, 32773 "Tools" and 32776 "Exit"; 32774 is
// the command CDemoMain routes to OnOK and OnAbout relabels.
constexpr MenuBarButton kMainButtons[] = {{32771, 32773, true, 0}, {32774, 32776, false, 0}};
constexpr MenuBarTemplate kMainBar{128, kMainButtons};
// Commands 32783 and 32786 go to CConfirmDialog's OnOK and OnCancel; the labels are strings 32784
// "Done" and 32787 "Cancel".
constexpr MenuBarButton kDialogButtons[] = {{32783, 32784, false, 0}, {32786, 32787, false, 0}};
constexpr MenuBarTemplate kDialogBar{0, kDialogButtons};
constexpr DialogItemTemplate kMainItems[] = {{WC_STATICW, u"ready", 100, WS_VISIBLE, 0, 5, 5, 120, 12}};
constexpr DialogItemTemplate kConfirmItems[] = {
    {WC_STATICW, u"Sure?", 101, WS_VISIBLE, 0, 5, 5, 100, 12},
    {WC_BUTTONW, u"More", 300, WS_VISIBLE | WS_TABSTOP, 0, 5, 25, 50, 16},
};
constexpr DialogItemTemplate kInnerItems[] = {{WC_STATICW, u"Inner", 102, WS_VISIBLE, 0, 5, 5, 100, 12}};
constexpr DialogTemplate kMain{DS_SETFONT, 0, 0, 0, 130, 90, u"Velnor Demo", u"Tahoma", 8, kMainItems};
constexpr DialogTemplate kConfirm{DS_SETFONT, 0, 0, 0, 130, 90, u"Confirm", u"Tahoma", 8, kConfirmItems};
constexpr DialogTemplate kInner{DS_SETFONT | DS_CENTER, 0, 0, 0, 100, 40, u"Inner", u"Tahoma", 8, kInnerItems};
constexpr ResourceEntry<MenuTemplate> kMenus[] = {{128, &kMenu128}};
// MakeFullScreen picks bar 128 for the main dialog and 130 for the confirmation; the main bar's
// first value matches menu 128.
constexpr ResourceEntry<MenuBarTemplate> kBars[] = {{128, &kMainBar}, {130, &kDialogBar}};
// These are the ids passed to the CDialogBase constructors below.
constexpr ResourceEntry<DialogTemplate> kDialogs[] = {{102, &kMain}, {140, &kConfirm}, {141, &kInner}};
constexpr StringEntry kStrings[] = {
    {32773, u"Tools"}, {32776, u"Exit"}, {32784, u"Done"}, {32787, u"Cancel"}};
constexpr ResourceModule kModule{.menus = kMenus, .menuBars = kBars, .dialogs = kDialogs, .strings = kStrings};

// Sizes the dialog to full screen first, then attaches the menu bar loaded from this program's own
// module.
void MakeFullScreen(HWND dialog, UINT menuBar) {
  SHINITDLGINFO info;
  info.hDlg = dialog;
  info.dwFlags = SHIDIF_SIZEDLGFULLSCREEN;
  SHInitDialog(&info);
  SHMENUBARINFO bar;
  bar.hwndParent = dialog;
  bar.nToolBarId = menuBar;
  bar.hInstRes = GetModuleHandleW(nullptr);
  SHCreateMenuBar(&bar);
}

class CConfirmDialog : public CDialogBase {
 public:
  explicit CConfirmDialog(CWindowBase* parent) : CDialogBase(140, parent) {}
  // Stays 0 unless "More" ran the inner dialog; OnNewCard reads it after DoModal returns.
  INT_PTR innerResult = 0;

  const MessageMap* GetMessageMap() const override {
    using R = Routes<CConfirmDialog>;
    static const MessageMap map{CDialogBase::ThisMessageMap(),
                                {R::Command(32783, &CConfirmDialog::OnOK), R::Command(32786, &CConfirmDialog::OnCancel),
                                 R::ControlCommand(300, BN_CLICKED, &CConfirmDialog::OnMore)}};
    return &map;
  }

 protected:
  BOOL OnInitDialog() override {
    MakeFullScreen(GetSafeHwnd(), 130);
    return TRUE;
  }

 private:
  void OnMore() {
    // Modal with this dialog as parent; the automation test checks that the confirmation stays
    // disabled until it ends.
    CDialogBase inner(141, this);
    innerResult = inner.DoModal();
  }
};

class CDemoMain : public CDialogBase {
 public:
  CDemoMain() : CDialogBase(102, nullptr) {}

  const MessageMap* GetMessageMap() const override {
    using R = Routes<CDemoMain>;
    static const MessageMap map{CDialogBase::ThisMessageMap(),
                                {R::Message(WM_INITMENUPOPUP, &CDemoMain::OnInitMenuPopup),
                                 R::Command(32777, &CDemoMain::OnNewCard), R::Command(32782, &CDemoMain::OnAbout),
                                 R::CommandRange(32815, 32816, &CDemoMain::OnCard), R::Command(32774, &CDemoMain::OnOK)}};
    return &map;
  }

 protected:
  BOOL OnInitDialog() override {
    MakeFullScreen(GetSafeHwnd(), 128);
    return TRUE;
  }

 private:
  void Tell(const std::string& text) {
    // Widens one char per char16_t, which keeps the ASCII texts used here unchanged.
    const std::u16string wide(text.begin(), text.end());
    SetWindowTextW(GetDlgItem(GetSafeHwnd(), 100), wide.c_str());
  }
  LRESULT OnInitMenuPopup(WPARAM, LPARAM lParam) {
    // The low word of lParam is the opened menu's position in its parent menu.
    Tell("popup " + std::to_string(LOWORD(static_cast<std::uintptr_t>(lParam))));
    return 0;
  }
  void OnNewCard() {
    CConfirmDialog confirm(this);
    // Blocks until the confirmation ends, then reports its result together with the inner
    // dialog's.
    const INT_PTR result = confirm.DoModal();
    Tell("confirm " + std::to_string(result) + " inner " + std::to_string(confirm.innerResult));
  }
  void OnAbout() {
    // A writable buffer is needed because pszText is not a const pointer; afterwards the button
    // with command 32774 reads "Done" instead of "Exit".
    char16_t done[] = u"Done";
    TBBUTTONINFOW info;
    info.dwMask = TBIF_TEXT;
    info.pszText = done;
    SendMessageW(SHFindMenuBar(GetSafeHwnd()), TB_SETBUTTONINFOW, 32774, reinterpret_cast<LPARAM>(&info));
    Tell("about");
  }
  // The id comes from the CommandRange route, so it is 32815 or 32816.
  void OnCard(UINT id) { Tell("card " + std::to_string(id)); }
};

class CDemoApp : public CAppBase {
 public:
  CDemoApp() : CAppBase(kModule) {}
  bool InitInstance() override {
    // The main window pointer is cleared before `main` goes out of scope at the end of this block.
    CDemoMain main;
    SetMainWindow(&main);
    main.DoModal();
    SetMainWindow(nullptr);
    return false;
  }
};

CDemoApp gApplication;

}  // namespace

int main(int argc, char** argv) { return RunApplication(argc, argv); }
