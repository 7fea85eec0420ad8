// A small program for the new card wizard's tests: a full-screen window whose button opens the
// wizard over the storage positions its command line names, followed by "Main Memory" as the
// card manager appends it:
//   carddialogs_wizard_probe [--position NAME]... [--free FOLDER=BYTES]...
// A --free entry stands in for the free space of that device folder's volume, so a test
// decides it to the byte; other folders are measured on the device (VELNOR_DEVICE).
//
// Line 100 tells how the wizard ended and, after IDOK, the request:
//   "wizard 1 [NAME] [FOLDER] SIZE UNIT FLAG [PASSWORD] TIMEOUT"; "wizard 2" after Cancel.
// Line 101 lists every message the wizard showed, "STYLE TEXT" joined by " | ", each added
// before its box opens; line 102 every folder whose free space it asked for. Only this test
// program ever shows an entered password.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/files/Device.h"
#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/framework/AppBase.h"
#include "platform/ui/framework/DialogBase.h"
#include "platform/ui/shell/Shell.h"
#include "engine/CardListStore.h"
#include "shell/NewCardWizard.h"
#include "shell/NewCardWizardResources.h"
#include "skin/SkinConfig.h"
#include "skin/SkinMessageBox.h"

using namespace platform;

namespace {

constexpr int kProbeTemplateId = 100;
constexpr int kResultLineId = 100;
constexpr int kMessagesLineId = 101;
constexpr int kFreeSpaceLineId = 102;
constexpr UINT kOpenWizard = 203;

constexpr DialogItemTemplate kProbeItems[] = {
    {WC_STATICW, u"ready", kResultLineId, WS_VISIBLE, 0, 5, 5, 120, 12},
    {WC_STATICW, u"", kMessagesLineId, WS_VISIBLE, 0, 5, 20, 120, 12},
    {WC_STATICW, u"", kFreeSpaceLineId, WS_VISIBLE, 0, 5, 35, 120, 12},
    {WC_BUTTONW, u"New card", kOpenWizard, WS_VISIBLE | BS_PUSHBUTTON, 0, 5, 55, 80, 14}};
constexpr DialogTemplate kProbeTemplate{DS_SETFONT, 0, 0, 0, 130, 90, u"Wizard probe", u"Tahoma", 8, kProbeItems};

constexpr ResourceEntry<MenuBarTemplate> kMenuBars[] = {{kNextCancelMenuBarId, &kNextCancelMenuBar},
                                                        {kFinishCancelMenuBarId, &kFinishCancelMenuBar}};
constexpr ResourceEntry<DialogTemplate> kDialogs[] = {{kProbeTemplateId, &kProbeTemplate},
                                                      {kNewCardTemplateId, &kNewCardTemplate},
                                                      {kMessageBoxTemplateId, &kMessageBoxTemplate}};
constexpr StringEntry kStrings[] = {kNextLabel, kNextCancelLabel, kFinishLabel, kFinishCancelLabel};
constexpr ResourceModule kModule{.menuBars = kMenuBars, .dialogs = kDialogs, .strings = kStrings};

struct ProbeSettings {
  std::vector<std::u16string> positions;
  std::map<std::u16string, std::uint64_t> freeBytes;
};

ProbeSettings SettingsOfArguments(int argc, char** argv) {
  ProbeSettings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--position") settings.positions.push_back(Utf8ToUtf16(value));
    const std::size_t equals = value.rfind('=');
    if (option == "--free" && equals != std::string::npos) {
      settings.freeBytes[Utf8ToUtf16(value.substr(0, equals))] = std::strtoull(value.c_str() + equals + 1, nullptr, 10);
    }
  }
  settings.positions.push_back(u"Main Memory");
  return settings;
}

class CProbeWindow : public CDialogBase {
 public:
  explicit CProbeWindow(ProbeSettings settings)
      : CDialogBase(kProbeTemplateId, nullptr),
        settings_(std::move(settings)),
        store_(engine::CardListStore::ForThisProcess()) {}

  const MessageMap* GetMessageMap() const override {
    using R = Routes<CProbeWindow>;
    static const MessageMap map{CDialogBase::ThisMessageMap(), {R::Command(kOpenWizard, &CProbeWindow::OnWizard)}};
    return &map;
  }

 protected:
  BOOL OnInitDialog() override {
    SHINITDLGINFO fullScreen;
    fullScreen.hDlg = *this;
    fullScreen.dwFlags = SHIDIF_SIZEDLGFULLSCREEN;
    SHInitDialog(&fullScreen);
    return TRUE;
  }

 private:
  void Tell(int line, const std::u16string& text) { SetWindowTextW(GetDlgItem(*this, line), text.c_str()); }
  static void Append(std::u16string& list, const std::u16string& entry) {
    list += (list.empty() ? u"" : u" | ") + entry;
  }

  void OnWizard() {
    messages_.clear();
    asked_.clear();
    Tell(kMessagesLineId, messages_);
    Tell(kFreeSpaceLineId, asked_);
    const FreeSpaceQuery measured = FreeSpaceOnDevice(ThisDevice());
    const FreeSpaceQuery freeSpace = [this, measured](std::u16string_view folder) -> std::optional<std::uint64_t> {
      Append(asked_, std::u16string(folder));
      Tell(kFreeSpaceLineId, asked_);
      const auto given = settings_.freeBytes.find(std::u16string(folder));
      return given != settings_.freeBytes.end() ? std::optional<std::uint64_t>(given->second) : measured(folder);
    };
    const DialogMessageShower showAndList = [this](CWindowBase* owner, const engine::UserMessage& message) {
      Append(messages_, Format(u"%u %s", message.style, message.text));
      Tell(kMessagesLineId, messages_);
      return ShowDialogMessage(owner, message);
    };
    CNewCardWizard wizard(this, store_, freeSpace, showAndList);
    wizard.SetPositions(settings_.positions);
    const INT_PTR result = wizard.DoModal();
    if (result != IDOK) {
      Tell(kResultLineId, Format(u"wizard %d", result));
      return;
    }
    const engine::NewCardRequest& request = wizard.request();
    Tell(kResultLineId, Format(u"wizard %d [%s] [%s] %u %s %u [%s] %u", result, request.name, request.positionFolder,
                               request.size, request.sizeUnit, wizard.encryptionFlag(), request.password,
                               request.timeout));
  }

  const ProbeSettings settings_;
  const engine::CardListStore store_;
  std::u16string messages_;
  std::u16string asked_;
};

class CProbeApp : public CAppBase {
 public:
  CProbeApp() : CAppBase(kModule) {}
  void SetSettings(ProbeSettings settings) { settings_ = std::move(settings); }
  bool InitInstance() override {
    ThisSkinConfig();  // settles the screen scale before the first window, as the card manager does
    CProbeWindow window(settings_);
    SetMainWindow(&window);
    window.DoModal();
    SetMainWindow(nullptr);
    DeleteSharedMessageBox();
    return false;
  }

 private:
  ProbeSettings settings_;
};

CProbeApp gApplication;

}  // namespace

int main(int argc, char** argv) {
  gApplication.SetSettings(SettingsOfArguments(argc, argv));
  return RunApplication(argc, argv);
}
