// A small program for the tests of the dialogs that work on card files: a full-screen window
// whose menu bar opens the add-existing-card dialog ("Pick") or the resize dialog ("Size"). One
// line tells how the last dialog ended; a second lists every message the dialogs showed, as
// "style:text" entries joined by " | ", written before the real box opens so a test reads it
// while the box waits for a tap.
//
//   carddialogs_files_probe CARD_FILE USED_BYTES
//
// CARD_FILE and USED_BYTES are what the resize dialog is given; the device is VELNOR_DEVICE.
#include <cstdlib>
#include <string>

#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/files/Device.h"
#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/framework/AppBase.h"
#include "platform/ui/framework/DialogBase.h"
#include "platform/ui/shell/Shell.h"
#include "shell/AddExistingDialog.h"
#include "shell/CardFileDialogResources.h"
#include "shell/DialogMessage.h"
#include "shell/ResizeDialog.h"
#include "skin/SkinConfig.h"
#include "skin/SkinMessageBox.h"

using namespace platform;

namespace {

constexpr int kProbeTemplateId = 100;
constexpr int kProbeMenuBarId = 128;
constexpr int kResultLineId = 100;
constexpr int kMessagesLineId = 101;
constexpr UINT kOpenAdd = 40001;
constexpr UINT kOpenResize = 40002;

constexpr MenuBarButton kProbeButtons[] = {{kOpenAdd, 40011, false, 0}, {kOpenResize, 40012, false, 0}};
constexpr MenuBarTemplate kProbeBar{0, kProbeButtons};
constexpr DialogItemTemplate kProbeItems[] = {
    {WC_STATICW, u"ready", kResultLineId, WS_VISIBLE, 0, 5, 5, 120, 12},
    {WC_STATICW, u"", kMessagesLineId, WS_VISIBLE, 0, 5, 20, 120, 12},
};
constexpr DialogTemplate kProbeTemplate{DS_SETFONT, 0, 0, 0, 130, 90, u"Card files", u"Tahoma", 8, kProbeItems};

constexpr ResourceEntry<MenuBarTemplate> kMenuBars[] = {{kProbeMenuBarId, &kProbeBar},
                                                        {kAddCancelMenuBarId, &kAddCancelMenuBar}};
constexpr ResourceEntry<DialogTemplate> kDialogs[] = {{kProbeTemplateId, &kProbeTemplate},
                                                      {kResizeTemplateId, &kResizeTemplate},
                                                      {kAddExistingTemplateId, &kAddExistingTemplate},
                                                      {kMessageBoxTemplateId, &kMessageBoxTemplate}};
constexpr StringEntry kStrings[] = {kAddLabel, kAddCancelLabel, {40011, u"Pick"}, {40012, u"Size"}};
constexpr ResourceModule kModule{.menuBars = kMenuBars, .dialogs = kDialogs, .strings = kStrings};

struct ResizeTarget {
  std::u16string cardFile;
  std::uint32_t usedBytes = 0;
};

class CProbeWindow : public CDialogBase {
 public:
  explicit CProbeWindow(ResizeTarget target) : CDialogBase(kProbeTemplateId, nullptr), target_(std::move(target)) {}

  const MessageMap* GetMessageMap() const override {
    using R = Routes<CProbeWindow>;
    static const MessageMap map{
        CDialogBase::ThisMessageMap(),
        {R::Command(kOpenAdd, &CProbeWindow::OnAdd), R::Command(kOpenResize, &CProbeWindow::OnResize)}};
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
  void Tell(int line, const std::u16string& text) { SetWindowTextW(GetDlgItem(*this, line), text.c_str()); }
  DialogMessageShower Recorder() {
    return [this](CWindowBase* owner, const engine::UserMessage& message) {
      messages_ += (messages_.empty() ? u"" : u" | ") + Format(u"%d:%s", message.style, message.text);
      Tell(kMessagesLineId, messages_);
      return ShowDialogMessage(owner, message);
    };
  }
  void OnAdd() {
    messages_.clear();
    Tell(kMessagesLineId, messages_);
    CAddExistingDialog dialog(this, ThisDevice(), Recorder());
    const INT_PTR result = dialog.DoModal();
    Tell(kResultLineId, Format(u"add %d [%s] key=%d", result, dialog.chosenPath(), dialog.keyFileFound() ? 1 : 0));
  }
  void OnResize() {
    messages_.clear();
    Tell(kMessagesLineId, messages_);
    CResizeDialog dialog(this, ThisDevice(), target_.cardFile, target_.usedBytes, Recorder());
    const INT_PTR result = dialog.DoModal();
    Tell(kResultLineId, Format(u"resize %d %u", result, result == IDOK ? dialog.newSize() : 0u));
  }

  const ResizeTarget target_;
  std::u16string messages_;
};

class CProbeApp : public CAppBase {
 public:
  CProbeApp() : CAppBase(kModule) {}
  void SetTarget(ResizeTarget target) { target_ = std::move(target); }
  bool InitInstance() override {
    ThisSkinConfig();  // settles the screen scale before the first window, as the card manager does
    CProbeWindow window(target_);
    SetMainWindow(&window);
    window.DoModal();
    SetMainWindow(nullptr);
    DeleteSharedMessageBox();
    return false;
  }

 private:
  ResizeTarget target_;
};

CProbeApp gApplication;

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    gApplication.SetTarget({Utf8ToUtf16(argv[1]), static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10))});
  }
  return RunApplication(argc, argv);
}
