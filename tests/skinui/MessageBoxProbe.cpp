// A small program for the message box tests: a full-screen main window that shows one message
// box for each argument in turn ("TYPE" or "TYPE:TEXT", TYPE in hexadecimal) and tells the
// answers so far in its line ("answers 1 7"). It stays open afterwards until it is stopped.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Text.h"
#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/framework/AppBase.h"
#include "platform/ui/framework/DialogBase.h"
#include "platform/ui/shell/Shell.h"
#include "skin/SkinMessageBox.h"

using namespace platform;

namespace {

constexpr int kAnswersLine = 100;
constexpr int kMainTemplate = 102;
constexpr UINT kShowMessages = WM_APP + 1;

constexpr DialogItemTemplate kMainItems[] = {{WC_STATICW, u"ready", kAnswersLine, WS_VISIBLE, 0, 5, 5, 150, 12}};
constexpr DialogTemplate kMain{DS_SETFONT, 0, 0, 0, 160, 200, u"Message Box Probe", u"Tahoma", 8, kMainItems};
constexpr ResourceEntry<DialogTemplate> kDialogs[] = {{kMainTemplate, &kMain},
                                                      {kMessageBoxTemplateId, &kMessageBoxTemplate}};
constexpr ResourceModule kModule{.dialogs = kDialogs};

struct Message {
  std::uint32_t type = 0;
  std::u16string text;
};

std::vector<Message> gMessages;

Message ParseMessage(const std::string& argument) {
  const std::size_t colon = argument.find(':');
  Message message;
  message.type = static_cast<std::uint32_t>(std::stoul(argument.substr(0, colon), nullptr, 16));
  message.text = colon == std::string::npos ? u"The card was mounted." : Utf8ToUtf16(argument.substr(colon + 1));
  return message;
}

class CProbeWindow : public CDialogBase {
 public:
  CProbeWindow() : CDialogBase(kMainTemplate, nullptr) {}

  const MessageMap* GetMessageMap() const override {
    using R = Routes<CProbeWindow>;
    static const MessageMap map{CDialogBase::ThisMessageMap(),
                                {R::Message(kShowMessages, &CProbeWindow::OnShowMessages),
                                 R::Message(WM_DESTROY, &CProbeWindow::OnDestroy)}};
    return &map;
  }

 protected:
  BOOL OnInitDialog() override {
    SHINITDLGINFO fullScreen;
    fullScreen.hDlg = *this;
    fullScreen.dwFlags = SHIDIF_FULLSCREENNOMENUBAR;
    SHInitDialog(&fullScreen);
    PostMessageW(*this, kShowMessages, 0, 0);
    return TRUE;
  }

 private:
  LRESULT OnShowMessages(WPARAM, LPARAM) {
    std::u16string answers = u"answers";
    for (const Message& message : gMessages) {
      const int answer = SkinMessageBox(this, message.text, u"Velnor", message.type);
      answers += u" " + Utf8ToUtf16(std::to_string(answer));
      SetWindowTextW(GetDlgItem(*this, kAnswersLine), answers.c_str());
    }
    return 0;
  }
  LRESULT OnDestroy(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = DefWindowProc(WM_DESTROY, wParam, lParam);
    DeleteSharedMessageBox();
    return result;
  }
};

class CProbeApp : public CAppBase {
 public:
  CProbeApp() : CAppBase(kModule) {}
  bool InitInstance() override {
    CProbeWindow main;
    SetMainWindow(&main);
    main.DoModal();
    SetMainWindow(nullptr);
    return false;
  }
};

CProbeApp gApplication;

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) gMessages.push_back(ParseMessage(argv[i]));
  return RunApplication(argc, argv);
}
