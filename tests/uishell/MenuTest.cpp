// Menus built at run time and from tables: items by command and by position, states, text,
// insertion and deletion, and the menu's owner.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/core/Win32Errors.h"
#include "platform/ui/menus/Menus.h"
#include "platform/ui/menus/Resources.h"
#include "platform/ui/menus/UniqueMenu.h"

namespace {

using namespace platform;

// The flags choose whether the item is found by position or by command; the zeroed buffer gives an
// empty string when nothing is copied, as for the separator at position 3.
std::u16string TextAt(HMENU menu, UINT item, UINT flags) {
  char16_t text[64] = {};
  GetMenuStringW(menu, item, text, 64, flags);
  return text;
}

// The card manager's Tools menu, as a program's table would hold it.
constexpr MenuItemTemplate kCardOperations[] = {
    {MF_STRING, 32815, u"Mount", {}},
    {MF_STRING, 32816, u"Dismount", {}},
    {MF_STRING | MF_GRAYED, 32817, u"Change Password...", {}},
};
// Five items: two commands, a popup that has no command of its own (0), a separator, and a checked
// item.
constexpr MenuItemTemplate kTools[] = {
    {MF_STRING, 32777, u"New Card", {}},
    {MF_STRING, 32778, u"Add Existing Card", {}},
    {MF_POPUP, 0, u"Card Operations", kCardOperations},
    {MF_SEPARATOR, 0, u"", {}},
    {MF_STRING | MF_CHECKED, 32782, u"About", {}},
};
// The top menu holds one popup, so the tests reach Tools through GetSubMenu(bar, 0).
constexpr MenuItemTemplate kBar[] = {{MF_POPUP, 0, u"Tools", kTools}};
constexpr MenuTemplate kMenu128{kBar};
constexpr ResourceEntry<MenuTemplate> kMenus[] = {{128, &kMenu128}};
constexpr StringEntry kStrings[] = {{32773, u"Tools"}, {32776, u"Exit"}};
// Only menus and strings; this module has no menu bars.
constexpr ResourceModule kModule{.menus = kMenus, .strings = kStrings};

// Each test loads menu 128 afresh, so state changed in one test never carries into the next;
// tools_ belongs to bar_ and is destroyed with it in TearDown.
class LoadedMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    bar_ = LoadMenuW(ModuleHandle(kModule), 128);
    ASSERT_NE(bar_, nullptr);
    tools_ = GetSubMenu(bar_, 0);
    ASSERT_NE(tools_, nullptr);
  }
  void TearDown() override { DestroyMenu(bar_); }
  HMENU bar_ = nullptr;
  HMENU tools_ = nullptr;
};

TEST_F(LoadedMenu, TheTableGivesItemsInOrderWithTheirStates) {
  ASSERT_EQ(GetMenuItemCount(tools_), 5);
  const std::u16string expected[] = {u"New Card", u"Add Existing Card", u"Card Operations", u"", u"About"};
  for (UINT position = 0; position < 5; ++position) EXPECT_EQ(TextAt(tools_, position, MF_BYPOSITION), expected[position]);
  EXPECT_EQ(GetMenuItemID(tools_, 0), 32777u);
  // A popup item has no command, so the answer is -1 cast to UINT.
  EXPECT_EQ(GetMenuItemID(tools_, 2), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuState(tools_, 3, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(tools_, 32782, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(GetMenuState(tools_, 2, MF_BYPOSITION) & MF_POPUP, MF_POPUP);
  const HMENU operations = GetSubMenu(tools_, 2);
  ASSERT_NE(operations, nullptr);
  EXPECT_EQ(GetMenuItemCount(operations), 3);
  EXPECT_EQ(GetMenuState(operations, 32817, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  // 129 is not in kMenus.
  EXPECT_EQ(LoadMenuW(ModuleHandle(kModule), 129), nullptr);
}

TEST_F(LoadedMenu, ByCommandReachesIntoSubmenusAndAnswersThePreviousState) {
  // The main window's enabling rules address the submenu by position and its items by command.
  EXPECT_EQ(EnableMenuItem(tools_, 2, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
  // Each call answers the state before it: the GRAYED set by the call above.
  EXPECT_EQ(EnableMenuItem(tools_, 2, MF_BYPOSITION | MF_ENABLED), MF_GRAYED);
  // 32815 ("Mount") sits in the Card Operations submenu, yet it is reached through tools_ by
  // command.
  EXPECT_EQ(EnableMenuItem(tools_, 32815, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(GetMenuState(GetSubMenu(tools_, 2), 0, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);
  // 32817 is grayed in the table itself, so enabling it answers MF_GRAYED.
  EXPECT_EQ(EnableMenuItem(tools_, 32817, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(CheckMenuItem(tools_, 32816, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(tools_, 32816, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(TextAt(tools_, 32816, MF_BYCOMMAND), u"Dismount");
  // kNoMenuItem answers an absent command (40000) and a position past the five items (9) alike.
  EXPECT_EQ(EnableMenuItem(tools_, 40000, MF_BYCOMMAND | MF_GRAYED), kNoMenuItem);
  EXPECT_EQ(CheckMenuItem(tools_, 9, MF_BYPOSITION | MF_CHECKED), kNoMenuItem);
}

TEST_F(LoadedMenu, ItemInfoByPositionGivesTypeTextAndSubmenu) {
  char16_t text[256] = {};
  MENUITEMINFOW info;
  info.fMask = MIIM_TYPE | MIIM_SUBMENU | MIIM_STATE | MIIM_ID;
  info.dwTypeData = text;
  info.cch = 256;
  ASSERT_TRUE(GetMenuItemInfoW(tools_, 2, TRUE, &info));
  EXPECT_EQ(std::u16string(text), u"Card Operations");
  // On return cch holds the text's length without its terminator: "Card Operations" is 15
  // characters.
  EXPECT_EQ(info.cch, 15u);
  EXPECT_EQ(info.fType, MFT_STRING);
  EXPECT_EQ(info.hSubMenu, GetSubMenu(tools_, 2));
  info.dwTypeData = text;
  // Room for 5 characters holds 4 and the terminator, giving "New ".
  info.cch = 5;
  ASSERT_TRUE(GetMenuItemInfoW(tools_, 0, TRUE, &info));
  EXPECT_EQ(std::u16string(text), u"New ");  // cut to the buffer
  info.dwTypeData = text;
  info.cch = 256;
  ASSERT_TRUE(GetMenuItemInfoW(tools_, 3, TRUE, &info));
  EXPECT_EQ(info.fType, MFT_SEPARATOR);
  // Positions run from 0 to 4, so 5 is past the end.
  EXPECT_FALSE(GetMenuItemInfoW(tools_, 5, TRUE, &info));
  // With no buffer the call answers the length: "Add Existing Card" is 17 characters.
  EXPECT_EQ(GetMenuStringW(tools_, 1, nullptr, 0, MF_BYPOSITION), 17);
}

TEST(Menu, InsertByPositionAndByCommandAndAppendPastTheEnd) {
  const HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 1, u"one"));
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 3, u"three"));
  // By command: the new item goes in before the item whose command is 3.
  ASSERT_TRUE(InsertMenuW(menu, 3, MF_BYCOMMAND | MF_STRING, 2, u"two"));  // before command 3
  // A separator at position 0 pushes every other item down one place.
  ASSERT_TRUE(InsertMenuW(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
  // A position past the end appends.
  ASSERT_TRUE(InsertMenuW(menu, 99, MF_BYPOSITION | MF_STRING, 4, u"four"));
  // No item has command 77, so nothing is inserted and the count stays at 5.
  EXPECT_FALSE(InsertMenuW(menu, 77, MF_BYCOMMAND | MF_STRING, 5, u"five"));
  const std::u16string expected[] = {u"", u"one", u"two", u"three", u"four"};
  ASSERT_EQ(GetMenuItemCount(menu), 5);
  for (UINT position = 0; position < 5; ++position) EXPECT_EQ(TextAt(menu, position, MF_BYPOSITION), expected[position]);
  DestroyMenu(menu);
}

TEST(Menu, DeleteDestroysTheSubmenuAndRemoveKeepsIt) {
  const HMENU menu = CreatePopupMenu();
  const HMENU first = CreatePopupMenu();
  const HMENU second = CreatePopupMenu();
  AppendMenuW(first, MF_STRING, 10, u"inner");
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(first), u"First");
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(second), u"Second");
  AppendMenuW(menu, MF_STRING, 11, u"plain");
  // DeleteMenu destroys the submenu "First" along with its item.
  ASSERT_TRUE(DeleteMenu(menu, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(first));
  // After the deletion "Second" is at position 0; RemoveMenu only detaches it, so the test
  // destroys it itself later on.
  ASSERT_TRUE(RemoveMenu(menu, 0, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(second));
  ASSERT_TRUE(DeleteMenu(menu, 11, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(menu), 0);
  // The menu is empty, so deleting position 0 fails.
  EXPECT_FALSE(DeleteMenu(menu, 0, MF_BYPOSITION));
  DestroyMenu(second);
  DestroyMenu(menu);
}

TEST(Menu, ADestroyedMenuIsRefusedEverywhere) {
  const HMENU menu = CreatePopupMenu();
  const HMENU inner = CreatePopupMenu();
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(inner), u"inner");
  ASSERT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_FALSE(IsMenu(inner));  // submenus go with their menu
  // A destroyed menu answers -1 for its count.
  EXPECT_EQ(GetMenuItemCount(menu), -1);
  EXPECT_FALSE(AppendMenuW(menu, MF_STRING, 1, u"late"));
  EXPECT_FALSE(DestroyMenu(menu));
  // The destroyed submenu cannot be attached to another menu either.
  EXPECT_FALSE(AppendMenuW(CreatePopupMenu(), MF_POPUP, reinterpret_cast<UINT_PTR>(inner), u"gone"));
  // A menu cannot be its own submenu.
  const HMENU self = CreatePopupMenu();
  EXPECT_FALSE(AppendMenuW(self, MF_POPUP, reinterpret_cast<UINT_PTR>(self), u"me"));
  DestroyMenu(self);
}

TEST(UniqueMenu, TheMenuAndItsSubmenusGoWithTheirOwner) {
  HMENU menu;
  HMENU inner;
  {
    // The owner lives only to the end of this block.
    const UniqueMenu owner(LoadMenuW(ModuleHandle(kModule), 128));
    ASSERT_TRUE(owner);
    menu = owner.get();
    // Tools, then its third item, Card Operations.
    inner = GetSubMenu(GetSubMenu(menu, 0), 2);
    ASSERT_TRUE(IsMenu(inner));
  }
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_FALSE(IsMenu(inner));
}

// A menu handed on (moved, or released into another menu as its submenu) is destroyed once, by
// its last owner: a second DestroyMenu of the stale handle would fail and set the last error.
TEST(UniqueMenu, AMenuHandedOnIsDestroyedOnceByItsLastOwner) {
  UniqueMenu outer(CreatePopupMenu());
  UniqueMenu inner(CreatePopupMenu());
  const HMENU outerMenu = outer.get();
  const HMENU innerMenu = inner.get();
  ASSERT_TRUE(AppendMenuW(outer.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(inner.get()), u"inner"));
  // Ownership passes to the outer menu, which now holds inner as its submenu; the returned handle
  // is discarded on purpose.
  static_cast<void>(inner.release());
  // Moving leaves outer empty, so last is the only owner left.
  UniqueMenu last = std::move(outer);
  SetLastError(0);
  // Destroys the outer menu and, with it, the submenu it holds.
  last.reset();
  EXPECT_FALSE(IsMenu(outerMenu));
  EXPECT_FALSE(IsMenu(innerMenu));
  // Resetting the emptied owners must not call DestroyMenu again, or the last error would no
  // longer be 0.
  inner.reset();
  outer.reset();
  EXPECT_EQ(GetLastError(), 0u);
}

TEST(Resources, StringsComeFromTheModuleAndTheProgramModuleIsTheRegisteredOne) {
  const HINSTANCE module = ModuleHandle(kModule);
  char16_t text[16] = {};
  // The count excludes the terminator: "Tools" is 5.
  EXPECT_EQ(LoadStringW(module, 32773, text, 16), 5);
  EXPECT_EQ(std::u16string(text), u"Tools");
  // A buffer of 3 holds 2 characters and the terminator.
  EXPECT_EQ(LoadStringW(module, 32776, text, 3), 2);
  EXPECT_EQ(std::u16string(text), u"Ex");
  // An unknown id answers 0 and, as asserted, leaves the buffer empty even though it held "Ex"
  // before.
  EXPECT_EQ(LoadStringW(module, 1, text, 16), 0);
  EXPECT_EQ(std::u16string(text), u"");
  // Once the module is registered, GetModuleHandleW(nullptr) returns the same handle as
  // ModuleHandle(kModule).
  SetProgramModule(kModule);
  EXPECT_EQ(GetModuleHandleW(nullptr), module);
  // Any other module name answers null.
  EXPECT_EQ(GetModuleHandleW(u"other.dll"), nullptr);
}

}  // namespace
