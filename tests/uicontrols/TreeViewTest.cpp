// The tree view: insertion order, expansion with its notification, selection, queries, deletion
// and suspended drawing.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ui/controls/TreeView.h"
#include "platform/ui/window/Paint.h"
#include "tests/uicontrols/ControlTestSupport.h"

namespace {

using namespace platform;
using testing_support::ControlHost;
using testing_support::TapControl;

// Builds a tree view in a ControlHost and checks how items are ordered, expanded, selected, hit,
// deleted and scrolled, reading the tree back through the TreeView_ calls. The fixture's helpers
// insert items with an optional cChildren mark and read an item's text or state by handle, so
// tests refer to items only by the handles Insert returns. Expansion tests set the host's inspect
// or onNotify to fill or veto an item while TVN_ITEMEXPANDINGW is being handled.
class TreeViewTest : public ::testing::Test {
 protected:
  TreeViewTest() {
    tree_ = host_.Create(WC_TREEVIEWW, u"", WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 1003, 0, 0,
                         200, 100);
  }

  // mark sets cChildren to 1, so the item counts as having children before any exist; an unmarked,
  // empty item cannot be opened.
  HTREEITEM Insert(HTREEITEM parent, const char16_t* text, HTREEITEM after, bool mark = false) {
    TVINSERTSTRUCTW insert;
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_CHILDREN;
    insert.item.pszText = const_cast<char16_t*>(text);
    insert.item.cChildren = mark ? 1 : 0;
    return TreeView_InsertItem(tree_, insert);
  }

  std::u16string Text(HTREEITEM item) {
    char16_t text[64] = {};
    TVITEMW described;
    described.mask = TVIF_TEXT | TVIF_HANDLE;
    described.hItem = item;
    described.pszText = text;
    described.cchTextMax = 64;
    return TreeView_GetItem(tree_, &described) ? std::u16string(text) : u"<none>";
  }

  // Follows the first child and then each next sibling, giving the order shown under parent.
  std::vector<std::u16string> Children(HTREEITEM parent) {
    std::vector<std::u16string> texts;
    for (HTREEITEM child = TreeView_GetChild(tree_, parent); child; child = TreeView_GetNextSibling(tree_, child)) {
      texts.push_back(Text(child));
    }
    return texts;
  }

  UINT State(HTREEITEM item) {
    TVITEMW described;
    described.mask = TVIF_STATE | TVIF_HANDLE;
    described.hItem = item;
    // Asks for all of the low 16 state bits, expanded and selected among them.
    described.stateMask = 0xFFFF;
    TreeView_GetItem(tree_, &described);
    return described.state;
  }

  ControlHost host_;
  HWND tree_;
};

TEST_F(TreeViewTest, SortedItemsGoInOrderAndLastOnesAtTheEnd) {
  // The mark gives the root a button before it has children.
  const HTREEITEM root = Insert(TVI_ROOT, u"\\", TVI_LAST, true);
  Insert(root, u"Storage Card", TVI_SORT, true);
  Insert(root, u"my Documents", TVI_SORT, true);
  // TVI_LAST appends whatever the order, so b.nbl stays ahead of a.nbl.
  Insert(root, u"b.nbl", TVI_LAST);
  Insert(root, u"a.nbl", TVI_LAST);
  // TVI_FIRST puts Windows at the front, ahead of the sorted items.
  Insert(root, u"Windows", TVI_FIRST);
  // Sorting compares without regard to case and puts the item before the first sibling that
  // sorts after it; the folder browser inserts its folders that way, then appends its files.
  EXPECT_EQ(Children(root), (std::vector<std::u16string>{u"Windows", u"my Documents", u"Storage Card", u"b.nbl", u"a.nbl"}));
  // Six items, counting the root.
  EXPECT_EQ(TreeView_GetCount(tree_), 6u);
  // Cards sorts before Windows, the first sibling, so it takes index 0.
  Insert(root, u"Cards", TVI_SORT, true);
  EXPECT_EQ(Children(root)[0], u"Cards");
  EXPECT_EQ(TreeView_GetRoot(tree_), root);
  EXPECT_EQ(TreeView_GetParent(tree_, TreeView_GetChild(tree_, root)), root);
  EXPECT_EQ(TreeView_GetParent(tree_, root), nullptr);
  // A handle that names no item is refused as a parent with a null result.
  EXPECT_EQ(Insert(reinterpret_cast<HTREEITEM>(std::intptr_t{12345}), u"orphan", TVI_LAST), nullptr);
}

TEST_F(TreeViewTest, ExpandingAsksTheParentFirstAndTheParentMayFillTheItem) {
  const HTREEITEM root = Insert(TVI_ROOT, u"\\", TVI_LAST, true);
  std::vector<UINT> actions;
  // Records the action of each expanding notice and, when the root opens with no children yet,
  // inserts one from inside the notification.
  host_.inspect = [&](const NMHDR& header) {
    if (header.code != TVN_ITEMEXPANDINGW) return;
    const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
    actions.push_back(change.action);
    if (change.action == TVE_EXPAND && TreeView_GetChild(tree_, change.itemNew.hItem) == nullptr) {
      Insert(change.itemNew.hItem, u"Cards", TVI_SORT, true);
    }
  };
  EXPECT_TRUE(TreeView_Expand(tree_, root, TVE_EXPAND));
  EXPECT_NE(State(root) & TVIS_EXPANDED, 0u);
  EXPECT_EQ(Children(root), std::vector<std::u16string>{u"Cards"});
  EXPECT_FALSE(TreeView_Expand(tree_, root, TVE_EXPAND));  // already open: nothing to do
  EXPECT_TRUE(TreeView_Expand(tree_, root, TVE_COLLAPSE));
  // Toggling a closed item opens it again and tells the parent TVE_EXPAND.
  EXPECT_TRUE(TreeView_Expand(tree_, root, TVE_TOGGLE));
  EXPECT_EQ(Children(root), std::vector<std::u16string>{u"Cards"});  // filled once only
  // Three notices for three real changes; the second expand, which changed nothing, sent none.
  EXPECT_EQ(actions, (std::vector<UINT>{TVE_EXPAND, TVE_COLLAPSE, TVE_EXPAND}));
  // An item with neither children nor the mark does not open.
  const HTREEITEM file = Insert(root, u"Photos.nbl", TVI_LAST);
  EXPECT_FALSE(TreeView_Expand(tree_, file, TVE_EXPAND));
}

TEST_F(TreeViewTest, AParentCanRefuseTheExpansion) {
  const HTREEITEM root = Insert(TVI_ROOT, u"\\", TVI_LAST, true);
  // A nonzero answer to the expanding notice stops the expansion.
  host_.onNotify = [](const NMHDR& header) -> LRESULT { return header.code == TVN_ITEMEXPANDINGW ? 1 : 0; };
  EXPECT_FALSE(TreeView_Expand(tree_, root, TVE_EXPAND));
  EXPECT_EQ(State(root) & TVIS_EXPANDED, 0u);
}

TEST_F(TreeViewTest, SelectionNotifiesAndATapOnTheButtonOpensTheItem) {
  const HTREEITEM root = Insert(TVI_ROOT, u"\\", TVI_LAST, true);
  const HTREEITEM folder = Insert(root, u"My Documents", TVI_SORT, true);
  Insert(folder, u"Cards", TVI_SORT);
  TreeView_Expand(tree_, root, TVE_EXPAND);
  // Drops the insertion and expansion notices so that only the selection's are compared.
  host_.Take();
  EXPECT_TRUE(TreeView_SelectItem(tree_, folder));
  EXPECT_EQ(TreeView_GetSelection(tree_), folder);
  EXPECT_NE(State(folder) & TVIS_SELECTED, 0u);
  // A change gives a changing notice, then a changed notice.
  EXPECT_EQ(host_.Codes(WM_NOTIFY), (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
  // The folder's row and its expand button, found through the hit test.
  RECT text;
  // TVM_GETITEMRECT takes the item's handle in the first bytes of the rect, so the handle is
  // copied there; TRUE asks for the text part only.
  std::memcpy(static_cast<void*>(&text), &folder, sizeof folder);
  ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text)));
  TVHITTESTINFO hit;
  // Scans from x 0 up to the label for the first point that hits the folder's button.
  for (int x = 0; x < text.left; ++x) {
    hit.pt = {x, (text.top + text.bottom) / 2};
    if (TreeView_HitTest(tree_, &hit) == folder && hit.flags == TVHT_ONITEMBUTTON) break;
  }
  ASSERT_EQ(hit.flags, TVHT_ONITEMBUTTON);
  // Tapping the button expands the folder.
  TapControl(tree_, hit.pt.x, hit.pt.y);
  EXPECT_NE(State(folder) & TVIS_EXPANDED, 0u);
  // Two pixels into the label hits the label itself.
  hit.pt = {text.left + 2, (text.top + text.bottom) / 2};
  EXPECT_EQ(TreeView_HitTest(tree_, &hit), folder);
  EXPECT_EQ(hit.flags, TVHT_ONITEMLABEL);
}

TEST_F(TreeViewTest, KeysMoveTheSelectionAndOpenAndCloseItems) {
  const HTREEITEM root = Insert(TVI_ROOT, u"\\", TVI_LAST, true);
  const HTREEITEM folder = Insert(root, u"My Documents", TVI_SORT, true);
  Insert(folder, u"Cards", TVI_SORT);
  TreeView_SelectItem(tree_, root);
  // Right opens the root, so Down then reaches its first child.
  SendMessageW(tree_, WM_KEYDOWN, VK_RIGHT, 0);
  SendMessageW(tree_, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(TreeView_GetSelection(tree_), folder);
  SendMessageW(tree_, WM_KEYDOWN, VK_LEFT, 0);  // closed already: goes to the parent
  EXPECT_EQ(TreeView_GetSelection(tree_), root);
}

TEST_F(TreeViewTest, DeletingTellsTheParentForEveryItemAndForgetsTheHandles) {
  const HTREEITEM root = Insert(TVI_ROOT, u"\\", TVI_LAST, true);
  const HTREEITEM folder = Insert(root, u"My Documents", TVI_SORT, true);
  Insert(folder, u"Cards", TVI_SORT);
  TreeView_SelectItem(tree_, folder);
  host_.Take();
  EXPECT_TRUE(TreeView_DeleteItem(tree_, folder));
  // One TVN_DELETEITEMW for the folder and one for its child.
  EXPECT_EQ(host_.Codes(WM_NOTIFY), (std::vector<UINT>{TVN_DELETEITEMW, TVN_DELETEITEMW}));
  // The deleted folder was selected, so afterwards nothing is.
  EXPECT_EQ(TreeView_GetSelection(tree_), nullptr);
  EXPECT_EQ(Text(folder), u"<none>");
  // Deleting a handle that is already gone fails.
  EXPECT_FALSE(TreeView_DeleteItem(tree_, folder));
  EXPECT_TRUE(TreeView_DeleteAllItems(tree_));
  EXPECT_EQ(TreeView_GetCount(tree_), 0u);
}

TEST_F(TreeViewTest, WithRedrawOffInsertionsDrawNothingUntilItIsOn) {
  // Painting first leaves no update region, so any region found later comes from the insertion.
  UpdateWindow(tree_);
  SendMessageW(tree_, WM_SETREDRAW, FALSE, 0);
  Insert(TVI_ROOT, u"\\", TVI_LAST, true);
  RECT dirty;
  EXPECT_FALSE(GetUpdateRect(tree_, &dirty, FALSE));
  SendMessageW(tree_, WM_SETREDRAW, TRUE, 0);
  // Turning redraw back on invalidates the window.
  EXPECT_TRUE(GetUpdateRect(tree_, &dirty, FALSE));
}

TEST_F(TreeViewTest, MoreItemsThanFitShowAScrollBar) {
  const HTREEITEM root = Insert(TVI_ROOT, u"\\", TVI_LAST, true);
  // Twenty entries under an opened root are more than the 100-high window shows.
  for (int item = 0; item < 20; ++item) Insert(root, u"entry", TVI_LAST);
  TreeView_Expand(tree_, root, TVE_EXPAND);
  // Paints now so the layout is current before the tap.
  InvalidateRect(tree_, nullptr, FALSE);
  UpdateWindow(tree_);
  // The scroll bar's down arrow sits in the bottom right corner; tapping it scrolls one row.
  const HTREEITEM before = TreeView_GetNextItem(tree_, nullptr, TVGN_FIRSTVISIBLE);
  TapControl(tree_, 193, 94);
  EXPECT_NE(TreeView_GetNextItem(tree_, nullptr, TVGN_FIRSTVISIBLE), before);
  // One row's scroll moves the top from the root to its first child.
  EXPECT_EQ(TreeView_GetNextItem(tree_, nullptr, TVGN_FIRSTVISIBLE), TreeView_GetChild(tree_, root));
}

}  // namespace
