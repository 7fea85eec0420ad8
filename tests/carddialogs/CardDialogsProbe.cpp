// A small program for the card dialog tests: a full-screen window whose menu bar opens the
// enter-password dialog ("Password") or the About box ("About") and whose one line then tells
// how the dialog ended. Only this test program ever shows an entered password.
#include <string>

#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/framework/AppBase.h"
#include "platform/ui/framework/DialogBase.h"
#include "platform/ui/shell/Shell.h"
#include "shell/AboutDialog.h"
#include "shell/DialogResources.h"
#include "shell/EnterPasswordDialog.h"
#include "skin/SkinConfig.h"

using namespace platform;

namespace {

constexpr int kProbeTemplateId = 100;
constexpr int kProbeMenuBarId = 128;
constexpr int kResultLineId = 100;
constexpr UINT kOpenPassword = 40001;
constexpr UINT kOpenAbout = 40002;

constexpr MenuBarButton kProbeButtons[] = {{kOpenPassword, 40011, false, 0}, {kOpenAbout, 40012, false, 0}};
constexpr MenuBarTemplate kProbeBar{0, kProbeButtons};
constexpr DialogItemTemplate kProbeItems[] = {{WC_STATICW, u"ready", kResultLineId, WS_VISIBLE, 0, 5, 5, 120, 12}};
constexpr DialogTemplate kProbeTemplate{DS_SETFONT, 0, 0, 0, 130, 90, u"Card dialogs", u"Tahoma", 8, kProbeItems};

constexpr ResourceEntry<MenuBarTemplate> kMenuBars[] = {
    {kProbeMenuBarId, &kProbeBar}, {kDoneCancelMenuBarId, &kDoneCancelMenuBar}, {kAboutMenuBarId, &kAboutMenuBar}};
constexpr ResourceEntry<DialogTemplate> kDialogs[] = {{kProbeTemplateId, &kProbeTemplate},
                                                      {kEnterPasswordTemplateId, &kEnterPasswordTemplate},
                                                      {kAboutTemplateId, &kAboutTemplate}};
constexpr StringEntry kStrings[] = {kDoneLabel, kCancelLabel, {40011, u"Password"}, {40012, u"About"}};
constexpr ResourceModule kModule{.menuBars = kMenuBars, .dialogs = kDialogs, .strings = kStrings};

std::u16string Number(INT_PTR value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

class CProbeWindow : public CDialogBase {
 public:
  CProbeWindow() : CDialogBase(kProbeTemplateId, nullptr) {}

  const MessageMap* GetMessageMap() const override {
    using R = Routes<CProbeWindow>;
    static const MessageMap map{CDialogBase::ThisMessageMap(),
                                {R::Command(kOpenPassword, &CProbeWindow::OnPassword),
                                 R::Command(kOpenAbout, &CProbeWindow::OnAbout)}};
    return &map;
  }

 protected:
  BOOL OnInitDialog() override {
    SHINITDLGINFO fullScreen;
    fullScreen.hDlg = *this;
    fullScreen.dwFlags = SHIDIF_SIZEDLGFULLSCREEN;
    SHInitDialog(&fullScreen);
    SHMENUBARINFO bar;
    bar.hwndParent = *this;
    bar.nToolBarId = kProbeMenuBarId;
    bar.hInstRes = GetModuleHandleW(nullptr);
    SHCreateMenuBar(&bar);
    return TRUE;
  }

 private:
  void Tell(const std::u16string& text) { SetWindowTextW(GetDlgItem(*this, kResultLineId), text.c_str()); }
  void OnPassword() {
    CEnterPasswordDialog dialog(this);
    const INT_PTR result = dialog.DoModal();
    Tell(u"password " + Number(result) + u" [" + dialog.password() + u"]");
  }
  void OnAbout() {
    CAboutDialog about(this);
    Tell(u"about " + Number(about.DoModal()));
  }
};

class CProbeApp : public CAppBase {
 public:
  CProbeApp() : CAppBase(kModule) {}
  bool InitInstance() override {
    ThisSkinConfig();  // settles the screen scale before the first window, as the card manager does
    CProbeWindow window;
    SetMainWindow(&window);
    window.DoModal();
    SetMainWindow(nullptr);
    return false;
  }
};

CProbeApp gApplication;

}  // namespace

int main(int argc, char** argv) { return RunApplication(argc, argv); }
