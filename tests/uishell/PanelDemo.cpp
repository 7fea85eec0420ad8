// A small program for the input panel's tests: a full-screen dialog with a plain edit (200) and a
// password edit (201), the input panel up, and a line (100) that shows the password edit's text
// as this program reads it (GetWindowText), since automation shows a password only by its
// length.
#include <string>

#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/framework/AppBase.h"
#include "platform/ui/framework/DialogBase.h"
#include "platform/ui/shell/Shell.h"

using namespace platform;

namespace {

constexpr int kPasswordLine = 100;
constexpr int kPlainEdit = 200;
constexpr int kPasswordEdit = 201;

constexpr DialogItemTemplate kItems[] = {
    {WC_STATICW, u"", kPasswordLine, WS_VISIBLE | SS_NOPREFIX, 0, 5, 5, 150, 12},
    {WC_EDITW, u"", kPlainEdit, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 5, 20, 150, 12},
    {WC_EDITW, u"", kPasswordEdit, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, 0, 5, 36, 150, 12},
};
constexpr DialogTemplate kMain{DS_SETFONT, 0, 0, 0, 160, 100, u"Panel Demo", u"Tahoma", 8, kItems};
constexpr ResourceEntry<DialogTemplate> kDialogs[] = {{102, &kMain}};
constexpr ResourceModule kModule{.dialogs = kDialogs};

class CPanelDemo : public CDialogBase {
 public:
  CPanelDemo() : CDialogBase(102, nullptr) {}

  const MessageMap* GetMessageMap() const override {
    using R = Routes<CPanelDemo>;
    static const MessageMap map{CDialogBase::ThisMessageMap(),
                                {R::ControlCommand(kPasswordEdit, EN_CHANGE, &CPanelDemo::OnPasswordChange)}};
    return &map;
  }

 protected:
  BOOL OnInitDialog() override {
    SHINITDLGINFO info;
    info.hDlg = GetSafeHwnd();
    info.dwFlags = SHIDIF_SIZEDLGFULLSCREEN;
    SHInitDialog(&info);
    SipShowIM(SIPF_ON);
    SetFocus(GetDlgItem(GetSafeHwnd(), kPlainEdit));
    return FALSE;  // the focus is set
  }

 private:
  void OnPasswordChange() {
    char16_t text[256] = {};
    GetWindowTextW(GetDlgItem(GetSafeHwnd(), kPasswordEdit), text, 256);
    SetWindowTextW(GetDlgItem(GetSafeHwnd(), kPasswordLine), text);
  }
};

class CPanelDemoApp : public CAppBase {
 public:
  CPanelDemoApp() : CAppBase(kModule) {}
  bool InitInstance() override {
    CPanelDemo main;
    SetMainWindow(&main);
    main.DoModal();
    SetMainWindow(nullptr);
    return false;
  }
};

CPanelDemoApp gApplication;

}  // namespace

int main(int argc, char** argv) { return RunApplication(argc, argv); }
