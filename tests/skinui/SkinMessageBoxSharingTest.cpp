// The shared message box inside one program: a message raised while a box is open gets a box
// of its own, deleting the shared box while it is open leaves that box working, and a program
// that lacks the box's template gets 0 and no box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/ui/framework/ResourceTables.h"
#include "platform/ui/window/Screen.h"
#include "skin/ScreenDetection.h"
#include "skin/SkinMessageBox.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;

constexpr UINT kRunScript = WM_APP + 7;
constexpr ResourceEntry<DialogTemplate> kDialogs[] = {{kMessageBoxTemplateId, &kMessageBoxTemplate}};
constexpr ResourceModule kModule{.dialogs = kDialogs};
constexpr ResourceModule kModuleWithoutTheBox{};

// Runs a test's step inside whatever modal loop is running when its message arrives.
LRESULT ScriptProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunScript) {
    (*reinterpret_cast<std::function<void()>*>(lParam))();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class SharedMessageBox : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("VELNOR_BIN"), nullptr);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetProgramModule(kModule);
    SetScreenSize({240, 320});
    DetectScreenAndPlatform();
    static const bool registered = [] {
      WNDCLASSW windowClass;
      windowClass.lpfnWndProc = ScriptProcedure;
      windowClass.lpszClassName = u"MessageBoxScript";
      return RegisterClassW(&windowClass) != 0;
    }();
    ASSERT_TRUE(registered);
    scripts_ = CreateWindowExW(0, u"MessageBoxScript", u"", WS_POPUP, 0, 0, 0, 0, {}, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    DeleteSharedMessageBox();
    DestroyWindow(scripts_);
  }

  void Later(std::function<void()>& step) { PostMessageW(scripts_, kRunScript, 0, reinterpret_cast<LPARAM>(&step)); }

  // The active box other than `other`, once it has opened fully.
  static HWND OpenBox(HWND other = {}) {
    HWND box;
    const bool opened = testing_support::PumpUntil([&] {
      box = GetActiveWindow();
      RECT place;
      return box && box != other && GetWindowRect(box, &place) && RectWidth(place) == 236;
    });
    EXPECT_TRUE(opened);
    testing_support::PumpFor(std::chrono::milliseconds(100));
    return box;
  }
  // Presses and lifts the stylus on button `index` of `count`.
  static void Release(HWND box, int index, int count) {
    RECT client;
    GetClientRect(box, &client);
    const int left = count == 1 ? 79 : 38 + 83 * index;
    const LPARAM at = MAKELPARAM(static_cast<WORD>(left + 38), static_cast<WORD>(client.bottom - 10 - 13));
    SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(box, WM_LBUTTONUP, 0, at);
  }

  HWND scripts_;
};

TEST_F(SharedMessageBox, AMessageRaisedWhileABoxIsOpenGetsABoxOfItsOwn) {
  int inner = -1;
  HWND outerBox;
  std::function<void()> answerInner = [&] { Release(OpenBox(outerBox), 1, 2); };  // "No"
  std::function<void()> raiseInner = [&] {
    outerBox = OpenBox();
    Later(answerInner);
    inner = SkinMessageBox(nullptr, u"Dismount the card now?", u"Velnor", 0x24);
    EXPECT_TRUE(IsWindowVisible(outerBox));
    Release(outerBox, 0, 1);
  };
  Later(raiseInner);
  EXPECT_EQ(SkinMessageBox(nullptr, u"The card was mounted.", u"Velnor", 0x40), 1);
  EXPECT_EQ(inner, 7);
}

TEST_F(SharedMessageBox, DeletingTheSharedBoxWhileItIsOpenLeavesItWorking) {
  std::function<void()> deleteAndAnswer = [&] {
    const HWND box = OpenBox();
    DeleteSharedMessageBox();
    Release(box, 1, 2);  // "Cancel"
  };
  Later(deleteAndAnswer);
  EXPECT_EQ(SkinMessageBox(nullptr, u"The card could not be dismounted.", u"Velnor", 0x15), 2);

  // The next call makes a new shared box.
  std::function<void()> answer = [&] { Release(OpenBox(), 0, 2); };  // "Retry"
  Later(answer);
  EXPECT_EQ(SkinMessageBox(nullptr, u"The card could not be dismounted.", u"Velnor", 0x15), 4);
}

TEST_F(SharedMessageBox, EachCallsWindowWaitsWhileItsBoxIsOpenEvenAfterTheFirstOneWent) {
  const auto makeWindow = [](const char16_t* title) {
    auto window = std::make_unique<CWindowBase>();
    EXPECT_TRUE(window->CreateEx(0, u"MessageBoxScript", title, WS_POPUP | WS_VISIBLE, RECT{0, 26, 240, 294}, {}, 0));
    return window;
  };
  for (const char16_t* title : {u"First", u"Second"}) {
    std::unique_ptr<CWindowBase> caller = makeWindow(title);
    bool callerWaited = false;
    std::function<void()> answer = [&] {
      const HWND box = OpenBox();
      callerWaited = !IsWindowEnabled(*caller);
      Release(box, 0, 1);
    };
    Later(answer);
    EXPECT_EQ(SkinMessageBox(caller.get(), u"The card was mounted.", u"Velnor", 0x40), 1);
    EXPECT_TRUE(callerWaited);
    EXPECT_TRUE(IsWindowEnabled(*caller));
  }  // the first caller is gone before the second call
}

TEST_F(SharedMessageBox, AProgramWithoutTheBoxTemplateGetsZero) {
  SetProgramModule(kModuleWithoutTheBox);
  EXPECT_EQ(SkinMessageBox(nullptr, u"The card was mounted.", u"Velnor", 0x40), 0);
  SetProgramModule(kModule);
}

}  // namespace
