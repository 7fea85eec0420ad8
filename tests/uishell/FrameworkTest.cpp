// The dialog framework: message maps, modal dialogs from templates in dialog units (nested
// too), the list control base with reflected notifications, resource tables.
#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/framework/DialogBase.h"
#include "platform/ui/framework/ListCtrlBase.h"
#include "platform/ui/framework/ResourceTables.h"
#include "platform/ui/framework/WaitCursor.h"
#include "platform/ui/window/Input.h"
#include "platform/ui/window/Paint.h"
#include "platform/ui/window/Screen.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;

// Positions and sizes are in dialog units. OK sits at x 10, y 60 inside the dialog, and the first
// dialog test converts exactly these numbers.
constexpr DialogItemTemplate kConfirmItems[] = {
    {WC_BUTTONW, u"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 10, 60, 40, 14},
    {WC_BUTTONW, u"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 0, 60, 60, 40, 14},
    {WC_STATICW, u"Sure?", 100, WS_VISIBLE, 0, 10, 10, 100, 12},
};
// The dialog sits at x 10, y 20 with a size of 120 by 80 dialog units, in Tahoma 8.
constexpr DialogTemplate kConfirm{DS_SETFONT, 0, 10, 20, 120, 80, u"Velnor", u"Tahoma", 8, kConfirmItems};
constexpr DialogTemplate kPlain{0, 0, 0, 0, 130, 90, u"Plain"};
// Templates are looked up by id, so 140 and 141 load and any other id, such as 999, finds nothing.
constexpr ResourceEntry<DialogTemplate> kDialogs[] = {{140, &kConfirm}, {141, &kPlain}};
// F1 as a virtual key gives command 32782, the id the probe dialog routes to OnAbout.
constexpr Accelerator kKeys[] = {{FVIRTKEY, VK_F1, 32782}};
constexpr AcceleratorTable kAccelerators{kKeys};
constexpr ResourceEntry<AcceleratorTable> kAcceleratorTables[] = {{3, &kAccelerators}};
// The icon table stores this function rather than pixels. The widths of 32 and 16 checked later
// show it is called with the size each load asks for.
HICON DrawIcon(int size) {
  ICONINFO info;
  info.hbmColor = Bitmap::Create(size, size);
  info.hbmMask = Bitmap::Create(size, size);
  return CreateIconIndirect(info);
}
constexpr IconResource kIcon{DrawIcon};
constexpr ResourceEntry<IconResource> kIcons[] = {{128, &kIcon}};
// SetUp installs this module, so DoModal, LoadIconW and LoadAcceleratorsW all look up these
// tables.
constexpr ResourceModule kModule{.dialogs = kDialogs, .icons = kIcons, .accelerators = kAcceleratorTables};

RECT RectOf(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  return rect;
}

// A dialog that records what reaches it and acts as told.
class CProbeDialog : public CDialogBase {
 public:
  CProbeDialog(int templateId, CWindowBase* parent) : CDialogBase(templateId, parent) {}
  // The handlers append here in call order, and each test compares the whole sequence.
  std::vector<std::string> log;
  // Runs from OnInitDialog after "init" is logged, while the dialog is not yet visible.
  std::function<void(CProbeDialog&)> onInit;
  std::function<void(CProbeDialog&)> onTimer;

  const MessageMap* GetMessageMap() const override {
    using R = Routes<CProbeDialog>;
    // Built once on first use and chained to the base map. A message matching no entry here falls
    // back to the base, which is how IDOK still reaches OnOK.
    static const MessageMap map{CDialogBase::ThisMessageMap(),
                                {
                                    R::Command(32782, &CProbeDialog::OnAbout),
                                    R::CommandRange(32815, 32820, &CProbeDialog::OnCardCommand),
                                    R::MessageRange(WM_USER + 3000, WM_USER + 3008, &CProbeDialog::OnCardMessage),
                                    R::ControlCommand(100, STN_CLICKED, &CProbeDialog::OnStaticClicked),
                                    R::Notify(1001, NM_CLICK, &CProbeDialog::OnListClick),
                                    R::Message(WM_TIMER, &CProbeDialog::OnTimer),
                                }};
    return &map;
  }

 protected:
  BOOL OnInitDialog() override {
    log.push_back("init");
    if (onInit) onInit(*this);
    return TRUE;
  }
  // Logs first, then lets the base end the dialog, so DoModal returns IDOK.
  void OnOK() override {
    log.push_back("ok");
    CDialogBase::OnOK();
  }

 private:
  void OnAbout() { log.push_back("about"); }
  void OnCardCommand(UINT id) { log.push_back("card " + std::to_string(id)); }
  LRESULT OnCardMessage(UINT message, WPARAM, LPARAM) {
    // Logs the offset from WM_USER, so WM_USER + 3004 appears as "message 3004".
    log.push_back("message " + std::to_string(message - WM_USER));
    return 0;
  }
  void OnStaticClicked() { log.push_back("static"); }
  LRESULT OnTimer(WPARAM id, LPARAM) {
    // The timer is killed before the callback runs, so every timer set on this dialog fires once.
    KillTimer(*this, id);
    if (onTimer) onTimer(*this);
    return 0;
  }
  // Logs only if NM_CLICK from control 1001 reaches the dialog's own map. The list's reflected
  // route takes it first, so the list test expects no such entry.
  LRESULT OnListClick(NMHDR*) {
    log.push_back("list click at the dialog");
    return 0;
  }
};

// A list that takes its own clicks and draws its rows.
class CProbeList : public CListCtrlBase {
 public:
  std::vector<std::string> log;
  const MessageMap* GetMessageMap() const override {
    using R = Routes<CProbeList>;
    static const MessageMap map{CListCtrlBase::ThisMessageMap(),
                                {R::ReflectedNotify(NM_CLICK, &CProbeList::OnClick), R::Message(WM_CREATE, &CProbeList::OnCreate)}};
    return &map;
  }

 protected:
  bool PreCreateWindow(CREATESTRUCTW& create) override {
    log.push_back("precreate");
    // Owner-draw fixed makes the list answer WM_DRAWITEM through DrawItem. Returning true lets
    // creation go on.
    create.style |= LVS_REPORT | LVS_OWNERDRAWFIXED;
    return true;
  }
  void DrawItem(DRAWITEMSTRUCT* item) override { log.push_back("draw " + std::to_string(item->itemID)); }

 private:
  LRESULT OnClick(NMHDR*) {
    log.push_back("click");
    return 0;
  }
  LRESULT OnCreate(WPARAM wParam, LPARAM lParam) {
    log.push_back("create");
    // After logging, WM_CREATE still goes to the default handling so that creation completes.
    return DefWindowProc(WM_CREATE, wParam, lParam);
  }
};

class Framework : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenSize({240, 320});
    SetProgramModule(kModule);
  }
  // Keys typed by a user while the modal dialog runs.
  void TypeLater(std::vector<UINT> keys) {
    user_ = std::thread([keys] {
      for (UINT key : keys) {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        input::KeyDown(key);
        input::KeyUp(key);
      }
    });
  }
  void TearDown() override {
    // Joins a thread still running, because destroying a joinable std::thread terminates the
    // program.
    if (user_.joinable()) user_.join();
  }
  std::thread user_;
};

TEST_F(Framework, DialogUnitsFollowTheFontAndTheScreen) {
  const DialogBaseUnits small = BaseUnitsOf(CreateDialogFont(u"Tahoma", 8));
  EXPECT_GE(small.x, 4);
  EXPECT_LE(small.x, 7);
  EXPECT_GE(small.y, 11);
  EXPECT_LE(small.y, 15);
  // Each x is multiplied by 6 and divided by 4, and each y by 13 and divided by 8. So 4 → 6, 8 →
  // 13, 8 → 12 and 16 → 26.
  EXPECT_EQ(DialogUnitsToPixels({4, 8, 8, 16}, {6, 13}), (RECT{6, 13, 12, 26}));
  SetScreenSize({480, 640});
  const DialogBaseUnits large = BaseUnitsOf(CreateDialogFont(u"Tahoma", 8));
  // Doubling both screen dimensions roughly doubles the base units, within a rounding tolerance.
  EXPECT_NEAR(large.y, 2 * small.y, 2);
  EXPECT_NEAR(large.x, 2 * small.x, 1);
  SetScreenSize({240, 320});
}

TEST_F(Framework, ADialogFromItsTemplateEndsWithReturnAsOkAndEscapeAsCancel) {
  struct Case {
    UINT key;
    INT_PTR result;
    std::vector<std::string> log;
  };
  // Return runs OnOK, which logs "ok". Escape cancels through the base, which logs nothing.
  const Case cases[] = {{VK_RETURN, IDOK, {"init", "ok"}}, {VK_ESCAPE, IDCANCEL, {"init"}}};
  for (const Case& test : cases) {
    CProbeDialog dialog(140, nullptr);
    RECT ok{};
    RECT place{};
    dialog.onInit = [&](CProbeDialog& self) {
      ok = RectOf(GetDlgItem(self, IDOK));
      place = RectOf(self);
      EXPECT_FALSE(IsWindowVisible(self));  // initialised before it shows
    };
    TypeLater({test.key});
    EXPECT_EQ(dialog.DoModal(), test.result);
    // The thread must be joined before the next round, because TypeLater assigns to user_ and
    // assigning to a joinable thread terminates the program.
    user_.join();
    EXPECT_EQ(dialog.log, test.log);
    EXPECT_FALSE(dialog.GetSafeHwnd());
    // Places in dialog units of Tahoma 8.
    const DialogBaseUnits units = BaseUnitsOf(CreateDialogFont(u"Tahoma", 8));
    EXPECT_EQ(place.left, 10 * units.x / 4);
    // The left and right edges are converted separately, so the width is the difference of two
    // rounded values.
    EXPECT_EQ(RectWidth(place), (130 * units.x / 4) - (10 * units.x / 4));
    EXPECT_EQ(ok.left - place.left, 10 * units.x / 4);
    EXPECT_EQ(ok.top - place.top, 60 * units.y / 8);
  }
}

TEST_F(Framework, TheMessageMapRoutesByKindAndFallsBackToTheBase) {
  CProbeDialog dialog(141, nullptr);
  dialog.onInit = [](CProbeDialog& self) {
    SendMessageW(self, WM_COMMAND, MAKEWPARAM(32782, 0), 0);
    SendMessageW(self, WM_COMMAND, MAKEWPARAM(32817, 0), 0);
    SendMessageW(self, WM_COMMAND, MAKEWPARAM(32821, 0), 0);  // outside every range: nothing
    SendMessageW(self, WM_USER + 3004, 0, 0);
    SendMessageW(self, WM_USER + 3011, 0, 0);  // not mapped
    SendMessageW(self, WM_COMMAND, MAKEWPARAM(100, STN_CLICKED), 0);
    SendMessageW(self, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);  // the base's OK handling
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"init", "about", "card 32817", "message 3004", "static", "ok"}));
}

// What the nested dialog saw, for the timer procedure that runs it.
struct NestedRun {
  CProbeDialog* outer = nullptr;
  INT_PTR innerResult = 0;
  bool outerDisabled = false;
};
NestedRun gNested;

TEST_F(Framework, ANestedModalDialogDisablesTheOuterOneUntilItEnds) {
  CProbeDialog outer(141, nullptr);
  gNested = {&outer, 0, false};
  // The inner dialog runs from the outer one's message handling, once the outer one runs.
  outer.onInit = [](CProbeDialog& self) {
    // The procedure runs from the outer dialog's message loop once that dialog is up. It kills
    // timer 9 first so that only one inner dialog opens.
    SetTimer(self, 9, 1, [](HWND window, UINT, UINT_PTR id, DWORD) {
      KillTimer(window, id);
      // With the outer dialog as parent, the inner modal run disables it until the inner dialog
      // ends.
      CProbeDialog inner(140, gNested.outer);
      inner.onInit = [](CProbeDialog&) { gNested.outerDisabled = !IsWindowEnabled(*gNested.outer); };
      gNested.innerResult = inner.DoModal();
    });
  };
  // The inner dialog is up when the first key arrives, so Escape ends it and Return then ends the
  // outer one.
  TypeLater({VK_ESCAPE, VK_RETURN});
  EXPECT_EQ(outer.DoModal(), IDOK);
  EXPECT_EQ(gNested.innerResult, IDCANCEL);  // Escape ended the inner dialog, Return the outer one
  EXPECT_TRUE(gNested.outerDisabled);
  EXPECT_EQ(outer.log, (std::vector<std::string>{"init", "ok"}));
}

TEST_F(Framework, ADialogThatDrawsNothingOfItsOwnShowsAWhiteClientArea) {
  CProbeDialog dialog(141, nullptr);
  COLORREF body = 0;
  dialog.onInit = [&](CProbeDialog& self) {
    // With no procedure, the timer arrives as WM_TIMER through the map's OnTimer. By then the
    // dialog is shown.
    SetTimer(self, 9, 1, nullptr);
    self.onTimer = [&](CProbeDialog& shown) {
      // Paints before the screen is composed, so the centre pixel comes from the dialog's own
      // background.
      UpdateWindow(shown);
      RECT place = RectOf(shown);
      body = ComposeScreen()->surface().GetPixel(place.left + RectWidth(place) / 2, place.top + RectHeight(place) / 2);
      shown.EndDialog(IDOK);
    };
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(body, RGB(255, 255, 255));
}

TEST_F(Framework, AWindowKeepsItsBigAndSmallIconsApartAndCentresOnTheScreen) {
  CProbeDialog dialog(141, nullptr);
  dialog.onInit = [](CProbeDialog& self) {
    // These are arbitrary values that are only stored and handed back, never used as icons.
    const LPARAM big = 0x1000;
    const LPARAM small = 0x2000;
    EXPECT_EQ(SendMessageW(self, WM_SETICON, ICON_BIG, big), 0);
    EXPECT_EQ(SendMessageW(self, WM_SETICON, ICON_SMALL, small), 0);
    EXPECT_EQ(SendMessageW(self, WM_GETICON, ICON_BIG, 0), big);
    EXPECT_EQ(SendMessageW(self, WM_GETICON, ICON_SMALL, 0), small);
    EXPECT_EQ(SendMessageW(self, WM_SETICON, ICON_BIG, 0x3000), big);  // answers the one replaced
    EXPECT_EQ(SendMessageW(self, WM_SETICON, 7, 0x4000), 0);           // no such kind: nothing kept
    EXPECT_EQ(SendMessageW(self, WM_GETICON, 7, 0), 0);

    const RECT before = RectOf(self);
    self.CenterWindow();
    const RECT after = RectOf(self);
    EXPECT_EQ(RectWidth(after), RectWidth(before));
    EXPECT_EQ(RectHeight(after), RectHeight(before));
    // The dialog is centred on the 240 by 320 screen set in SetUp.
    EXPECT_EQ(after.left, (240 - RectWidth(before)) / 2);
    EXPECT_EQ(after.top, (320 - RectHeight(before)) / 2);
    self.EndDialog(IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST_F(Framework, EndDialogDuringInitialisationNeverShowsTheDialog) {
  CProbeDialog dialog(141, nullptr);
  dialog.onInit = [](CProbeDialog& self) { self.EndDialog(42); };
  // Ended before it shows, the dialog returns the code given to EndDialog. A template id missing
  // from the table makes DoModal return -1.
  EXPECT_EQ(dialog.DoModal(), 42);
  CProbeDialog missing(999, nullptr);
  EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(Framework, TheListControlSeesItsCreationAndTakesItsOwnNotifications) {
  CProbeDialog dialog(141, nullptr);
  // Declared outside the dialog so that its log can be checked after the dialog is gone.
  CProbeList list;
  dialog.onInit = [&](CProbeDialog& self) {
    ASSERT_TRUE(list.Create(WS_VISIBLE, {0, 0, 200, 100}, self, 1001));
    EXPECT_NE(GetWindowLongW(list, GWL_STYLE) & LVS_OWNERDRAWFIXED, 0);
    EXPECT_EQ(CWindowBase::FromHandle(list), &list);
    NMHDR click;
    click.hwndFrom = list;
    click.idFrom = 1001;
    click.code = NM_CLICK;
    // Sent to the dialog, this NM_CLICK is reflected to the list, which logs "click". The dialog's
    // own route for it does not fire.
    SendMessageW(self, WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&click));
    NMHDR other = click;
    other.code = NM_DBLCLK;
    SendMessageW(self, WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&other));  // the list leaves it
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_LISTVIEW;
    draw.CtlID = 1001;
    draw.itemID = 3;
    draw.hwndItem = list;
    // The dialog forwards WM_DRAWITEM for control 1001 to the list's DrawItem and answers TRUE.
    EXPECT_EQ(SendMessageW(self, WM_DRAWITEM, 1001, reinterpret_cast<LPARAM>(&draw)), TRUE);
    self.EndDialog(IDOK);
  };
  dialog.DoModal();
  EXPECT_EQ(list.log, (std::vector<std::string>{"precreate", "create", "click", "draw 3"}));
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"init"}));  // the double tap had no route either
  EXPECT_FALSE(list.GetSafeHwnd());  // gone with its dialog
}

TEST_F(Framework, SubclassingBindsAnExistingControlAndGivesItBack) {
  CProbeDialog dialog(140, nullptr);
  dialog.onInit = [](CProbeDialog& self) {
    // This object dies at the end of the lambda, so it must give the label back before then.
    CProbeList list;  // any framework window will do for binding
    const HWND label = GetDlgItem(self, 100);
    const LONG_PTR own = GetWindowLongW(label, GWL_WNDPROC);
    // Binding swaps the label's window procedure. UnsubclassWindow restores it and returns the
    // handle, and the label itself stays alive.
    ASSERT_TRUE(list.SubclassDlgItem(100, self));
    EXPECT_NE(GetWindowLongW(label, GWL_WNDPROC), own);
    EXPECT_EQ(list.UnsubclassWindow(), label);
    EXPECT_EQ(GetWindowLongW(label, GWL_WNDPROC), own);
    EXPECT_TRUE(IsWindow(label));
    self.EndDialog(IDCANCEL);
  };
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(Framework, IconsAndAcceleratorsComeFromTheTables) {
  const HINSTANCE module = GetModuleHandleW(nullptr);
  const HICON standard = LoadIconW(module, 128);
  ASSERT_TRUE(standard);
  EXPECT_EQ(standard->width(), 32);
  EXPECT_EQ(LoadImageW(module, 128, IMAGE_ICON, 16, 16, 0)->width(), 16);
  // 129 is not in the icon table.
  EXPECT_FALSE(LoadIconW(module, 129));
  const HACCEL table = LoadAcceleratorsW(module, 3);
  ASSERT_NE(table, nullptr);
  CProbeDialog dialog(141, nullptr);
  dialog.onInit = [table](CProbeDialog& self) {
    MSG key{self, WM_KEYDOWN, VK_F1, 0, 0};
    EXPECT_TRUE(TranslateAcceleratorW(self, table, &key));
    // Only F1 is in the table, so the next key translates to nothing.
    key.wParam = VK_F1 + 1;
    EXPECT_FALSE(TranslateAcceleratorW(self, table, &key));
    self.EndDialog(IDOK);
  };
  dialog.DoModal();
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"init", "about"}));
}

TEST_F(Framework, TheWaitCursorNestsAndShowsAboveEverything) {
  EXPECT_FALSE(CWaitCursor::Showing());
  {
    CWaitCursor outer;
    {
      CWaitCursor inner;
      // The waits are counted, so the cursor stays showing until the last CWaitCursor is
      // destroyed.
      EXPECT_TRUE(CWaitCursor::Showing());
    }
    EXPECT_TRUE(CWaitCursor::Showing());
    const HWND shown = FindWindowW(u"WaitCursor", nullptr);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(IsWindowVisible(shown));
  }
  EXPECT_FALSE(CWaitCursor::Showing());
  // The cursor's window exists only while a wait is showing.
  EXPECT_FALSE(FindWindowW(u"WaitCursor", nullptr));
}

}  // namespace
