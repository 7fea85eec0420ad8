// A small program for the card dialog tests: a full-screen window whose menu bar opens the
// enter-password dialog ("Password") or the About box ("About"), and whose buttons open the
// change-password dialog and the card properties dialog for the card its command line names:
//   --name N --file F --size-text T --timeout MS --password-required 0|1 [--mounted]
// Its first line then tells how the dialog ended; its second line lists every message the edit
// dialogs showed, "STYLE TEXT" joined by " | ", each added before its box opens. The device is
// the one VELNOR_DEVICE names. Only this test program ever shows an entered password.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/CardListStore.h"
#include "engine/CardRecord.h"
#include "platform/core/Text.h"
#include "platform/files/Device.h"
#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/framework/AppBase.h"
#include "platform/ui/framework/DialogBase.h"
#include "platform/ui/shell/Shell.h"
#include "shell/AboutDialog.h"
#include "shell/CardEditDialogResources.h"
#include "shell/CardPropertiesDialog.h"
#include "shell/ChangePasswordDialog.h"
#include "shell/DialogResources.h"
#include "shell/EnterPasswordDialog.h"
#include "skin/SkinConfig.h"
#include "skin/SkinMessageBox.h"

using namespace platform;

namespace {

constexpr int kProbeTemplateId = 100;
constexpr int kProbeMenuBarId = 128;
constexpr int kResultLineId = 100;
constexpr int kMessagesLineId = 101;
constexpr UINT kOpenPassword = 40001;
constexpr UINT kOpenAbout = 40002;
constexpr UINT kOpenChangePassword = 201;
constexpr UINT kOpenProperties = 202;

constexpr MenuBarButton kProbeButtons[] = {{kOpenPassword, 40011, false, 0}, {kOpenAbout, 40012, false, 0}};
constexpr MenuBarTemplate kProbeBar{0, kProbeButtons};
constexpr DialogItemTemplate kProbeItems[] = {
    {WC_STATICW, u"ready", kResultLineId, WS_VISIBLE, 0, 5, 5, 120, 12},
    {WC_STATICW, u"", kMessagesLineId, WS_VISIBLE, 0, 5, 20, 120, 12},
    {WC_BUTTONW, u"Change password", kOpenChangePassword, WS_VISIBLE | BS_PUSHBUTTON, 0, 5, 40, 80, 14},
    {WC_BUTTONW, u"Properties", kOpenProperties, WS_VISIBLE | BS_PUSHBUTTON, 0, 5, 60, 80, 14}};
constexpr DialogTemplate kProbeTemplate{DS_SETFONT, 0, 0, 0, 130, 90, u"Card dialogs", u"Tahoma", 8, kProbeItems};

constexpr ResourceEntry<MenuBarTemplate> kMenuBars[] = {
    {kProbeMenuBarId, &kProbeBar}, {kDoneCancelMenuBarId, &kDoneCancelMenuBar}, {kAboutMenuBarId, &kAboutMenuBar}};
constexpr ResourceEntry<DialogTemplate> kDialogs[] = {{kProbeTemplateId, &kProbeTemplate},
                                                      {kEnterPasswordTemplateId, &kEnterPasswordTemplate},
                                                      {kAboutTemplateId, &kAboutTemplate},
                                                      {kChangePasswordTemplateId, &kChangePasswordTemplate},
                                                      {kCardPropertiesTemplateId, &kCardPropertiesTemplate},
                                                      {kMessageBoxTemplateId, &kMessageBoxTemplate}};
constexpr StringEntry kStrings[] = {kDoneLabel, kCancelLabel, {40011, u"Password"}, {40012, u"About"}};
constexpr ResourceModule kModule{.menuBars = kMenuBars, .dialogs = kDialogs, .strings = kStrings};

std::u16string Number(INT_PTR value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The card of the command line; what is not given stays as a new record has it.
engine::CardRecord CardOfArguments(int argc, char** argv) {
  engine::CardRecord card;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--mounted") {
      card.mounted = true;
      continue;
    }
    if (i + 1 >= argc) break;
    const std::string value = argv[++i];
    if (option == "--name") card.name = Utf8ToUtf16(value);
    if (option == "--file") card.file = Utf8ToUtf16(value);
    if (option == "--size-text") card.sizeText = Utf8ToUtf16(value);
    if (option == "--timeout") card.timeout = static_cast<std::uint32_t>(std::stoul(value));
    if (option == "--password-required") card.passwordRequired = static_cast<std::uint32_t>(std::stoul(value));
  }
  return card;
}

class CProbeWindow : public CDialogBase {
 public:
  explicit CProbeWindow(const engine::CardRecord& card)
      : CDialogBase(kProbeTemplateId, nullptr), card_(card), store_(engine::CardListStore::ForThisProcess()) {}

  const MessageMap* GetMessageMap() const override {
    using R = Routes<CProbeWindow>;
    static const MessageMap map{CDialogBase::ThisMessageMap(),
                                {R::Command(kOpenPassword, &CProbeWindow::OnPassword),
                                 R::Command(kOpenAbout, &CProbeWindow::OnAbout),
                                 R::Command(kOpenChangePassword, &CProbeWindow::OnChangePassword),
                                 R::Command(kOpenProperties, &CProbeWindow::OnProperties)}};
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
  void OnChangePassword() {
    CChangePasswordDialog dialog(this, ThisDevice(), ShowAndList());
    dialog.SetCardFilePath(card_.file);
    Tell(u"change " + Number(dialog.DoModal()));
  }
  void OnProperties() {
    CCardPropertiesDialog dialog(this, card_, ThisDevice(), store_, ShowAndList());
    const INT_PTR result = dialog.DoModal();
    Tell(u"properties " + Number(result) + u" [" + dialog.newName() + u"] " + Number(dialog.newTimeout()));
  }
  // The real box, listed in the second line first.
  DialogMessageShower ShowAndList() {
    return [this](CWindowBase* owner, const engine::UserMessage& message) {
      messages_ += (messages_.empty() ? u"" : u" | ") + Number(message.style) + u" " + message.text;
      SetWindowTextW(GetDlgItem(*this, kMessagesLineId), messages_.c_str());
      return ShowDialogMessage(owner, message);
    };
  }

  const engine::CardRecord card_;
  const engine::CardListStore store_;
  std::u16string messages_;
};

class CProbeApp : public CAppBase {
 public:
  CProbeApp() : CAppBase(kModule) {}
  void SetCard(const engine::CardRecord& card) { card_ = card; }
  bool InitInstance() override {
    ThisSkinConfig();  // settles the screen scale before the first window, as the card manager does
    CProbeWindow window(card_);
    SetMainWindow(&window);
    window.DoModal();
    SetMainWindow(nullptr);
    DeleteSharedMessageBox();
    return false;
  }

 private:
  engine::CardRecord card_;
};

CProbeApp gApplication;

}  // namespace

int main(int argc, char** argv) {
  gApplication.SetCard(CardOfArguments(argc, argv));
  return RunApplication(argc, argv);
}
