// A small program for the message box tests: a skinned full-screen main window with a menu bar
// that shows one message box for each argument in turn ("TYPE" or "TYPE:TEXT", TYPE in
// hexadecimal) and tells the answers so far in its line ("answers 1 7"). It stays open
// afterwards until it is stopped.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Text.h"
#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/framework/AppBase.h"
#include "platform/ui/shell/Shell.h"
#include "skin/ScreenDetection.h"
#include "skin/SkinFrame.h"
#include "skin/SkinMessageBox.h"

using namespace platform;

namespace {

// The control id of the static line that shows the answers.
constexpr int kAnswersLine = 100;
constexpr int kMainTemplate = 143;
constexpr int kMenuBar = 130;
// The command ids sent by the two menu-bar buttons. They are also handed to the frame as its Done
// and Cancel commands.
constexpr UINT kDone = 32783;
constexpr UINT kCancel = 32786;
// A private message posted at the end of OnInitDialog. Because it is posted, the boxes open only
// after the window is up and its modal loop is running.
constexpr UINT kShowMessages = WM_APP + 1;

// Each button pairs a command id with a string id that kStrings resolves: 32784 to "Done" and
// 32787 to "Cancel".
constexpr MenuBarButton kButtons[] = {{kDone, 32784, false, 0}, {kCancel, 32787, false, 0}};
constexpr MenuBarTemplate kBar{0, kButtons};
constexpr ResourceEntry<MenuBarTemplate> kBars[] = {{kMenuBar, &kBar}};
constexpr DialogTemplate kMain{DS_SETFONT, 0, 0, 0, 160, 200, u"Message Box Probe", u"Tahoma", 8};
// The message box's template shares the dialog table with the main window, under the id that the
// skin's message box declares.
constexpr ResourceEntry<DialogTemplate> kDialogs[] = {{kMainTemplate, &kMain},
                                                      {kMessageBoxTemplateId, &kMessageBoxTemplate}};
constexpr StringEntry kStrings[] = {{32784, u"Done"}, {32787, u"Cancel"}};
constexpr ResourceModule kModule{.menuBars = kBars, .dialogs = kDialogs, .strings = kStrings};

struct Message {
  std::uint32_t type = 0;
  std::u16string text;
};

// Filled by main before RunApplication and read when kShowMessages arrives.
std::vector<Message> gMessages;

// The type is read as hexadecimal from everything before the first colon, and the text is
// everything after it. For example, "24:Delete it?" gives type 0x24 with that text. "10" has no
// colon, so the whole argument is the type and the default text is used. A type that is not
// hexadecimal makes stoul throw.
Message ParseMessage(const std::string& argument) {
  const std::size_t colon = argument.find(':');
  Message message;
  message.type = static_cast<std::uint32_t>(std::stoul(argument.substr(0, colon), nullptr, 16));
  message.text = colon == std::string::npos ? u"The card was mounted." : Utf8ToUtf16(argument.substr(colon + 1));
  return message;
}

// A member of the skinned frame, like the program's own windows, with the answers in a line
// under its header.
class CProbeWindow : public CSkinFrame {
 public:
  // Hands the frame its template, the menu bar, the dialog title offset and the two command ids.
  CProbeWindow() : CSkinFrame(kMainTemplate, nullptr, {kMenuBar, {6, 7}, kDialogTitleTop, kDone, kCancel}) {}

  const MessageMap* GetMessageMap() const override {
    using R = Routes<CProbeWindow>;
    static const MessageMap map{CSkinFrame::ThisMessageMap(),
                                {R::Message(kShowMessages, &CProbeWindow::OnShowMessages)}};
    return &map;
  }

 protected:
  BOOL OnInitDialog() override {
    CSkinFrame::OnInitDialog();
    SHINITDLGINFO fullScreen;
    fullScreen.hDlg = *this;
    fullScreen.dwFlags = SHIDIF_SIZEDLGFULLSCREEN;
    // SHIDIF_SIZEDLGFULLSCREEN sizes the window to the whole screen, as the probe's description
    // requires.
    SHInitDialog(&fullScreen);
    PostMessageW(*this, kShowMessages, 0, 0);
    return TRUE;
  }
  void ComputeContentLayout() override {
    const int s = ScreenScale();
    answersRect_ = RECT{10 * s, barHeight() + 10 * s, 230 * s, barHeight() + 26 * s};
  }
  void CreateControls() override {
    // Shows "ready" until the first box is answered.
    answers_ = CreateWindowExW(0, WC_STATICW, u"ready", WS_CHILD | WS_VISIBLE, answersRect_.left, answersRect_.top,
                               RectWidth(answersRect_), RectHeight(answersRect_), *this,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kAnswersLine)), nullptr, nullptr);
  }
  void PlaceControls() override {
    MoveWindow(answers_, answersRect_.left, answersRect_.top, RectWidth(answersRect_), RectHeight(answersRect_), TRUE);
  }
  // The handle is cleared after destroying, so a second call does nothing.
  void DestroyControls() override {
    if (answers_) platform::DestroyWindow(answers_);
    answers_ = {};
  }

 private:
  // Each box is modal, so the next one opens only after the last is answered. The line is
  // rewritten after every answer, so an outside reader sees the answers build up, such as "answers
  // 1 7".
  LRESULT OnShowMessages(WPARAM, LPARAM) {
    std::u16string answers = u"answers";
    for (const Message& message : gMessages) {
      const int answer = SkinMessageBox(this, message.text, u"Velnor", message.type);
      answers += u" " + Utf8ToUtf16(std::to_string(answer));
      SetWindowTextW(answers_, answers.c_str());
    }
    return 0;
  }

  RECT answersRect_{};
  HWND answers_;
};

class CProbeApp : public CAppBase {
 public:
  CProbeApp() : CAppBase(kModule) {}
  // The main window lives on the stack for the length of DoModal. The shared message box is
  // deleted, and the main window is unregistered, before the window goes out of scope.
  bool InitInstance() override {
    CProbeWindow main;
    SetMainWindow(&main);
    main.DoModal();
    DeleteSharedMessageBox();
    SetMainWindow(nullptr);
    return false;
  }
};

// The single application object is built at namespace scope, so it exists before main calls
// RunApplication.
CProbeApp gApplication;

}  // namespace

int main(int argc, char** argv) {
  // All arguments are parsed before the application starts, so a bad type ends the program before
  // any window opens.
  for (int i = 1; i < argc; ++i) gMessages.push_back(ParseMessage(argv[i]));
  return RunApplication(argc, argv);
}
