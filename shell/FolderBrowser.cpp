/*
 * Fills a subclassed tree view with the device's folders and filtered files, and reads each folder
 * only when its item first expands. SetUp keeps the filter, attaches the shell's small system
 * icons and inserts the root item. Expansion notifications reach OnItemExpanding, which has
 * FillFolder list the folder, sort its files and insert the folders and files as children. Each
 * item holds only its name, so PathOf rebuilds a full path by walking up to the root, and
 * SelectedPath answers with it for a file. currentFolder_ carries the folder being filled to
 * InsertItem for icon look-ups, and WM_DESTROY empties the tree.
 */
#include "shell/FolderBrowser.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/core/Text.h"
#include "platform/ui/framework/WaitCursor.h"
#include "platform/ui/shell/Shell.h"
#include "shell/FolderListing.h"

using namespace platform;

namespace {

constexpr const char16_t* kRootText = u"\\";
constexpr std::size_t kLongestName = 260;
constexpr UINT kFileInfoFlags = SHGFI_ICON | SHGFI_SMALLICON | SHGFI_TYPENAME;

std::optional<SHFILEINFO> ShellInfoOf(const std::u16string& path) {
  SHFILEINFO info;
  // SHGetFileInfo answers 0 when it finds nothing, so such paths give no info.
  if (SHGetFileInfo(path.c_str(), 0, &info, static_cast<UINT>(sizeof info), kFileInfoFlags) == 0) return std::nullopt;
  return info;
}

// Compares case-folded copies, so "b.nbl" sorts after "A.nbl".
bool FoldedLess(const std::u16string& a, const std::u16string& b) { return FoldCase(a) < FoldCase(b); }

}  // namespace

CFolderBrowser::CFolderBrowser(const Device& device) : device_(device) {}

CFolderBrowser::~CFolderBrowser() = default;

const MessageMap* CFolderBrowser::GetMessageMap() const {
  using R = Routes<CFolderBrowser>;
  static const MessageMap map{CWindowBase::ThisMessageMap(),
                              {
                                  R::ReflectedNotify(TVN_ITEMEXPANDINGW, &CFolderBrowser::OnItemExpanding),
                                  R::Message(WM_DESTROY, &CFolderBrowser::OnDestroy),
                              }};
  return &map;
}

bool CFolderBrowser::SetUp(UINT treeId, HWND dialog, std::u16string_view filter) {
  if (!SubclassDlgItem(treeId, dialog)) return false;
  filter_ = filter;
  SHFILEINFO info;
  // With SHGFI_SYSICONINDEX the call answers the shell's system image list, here its small-icon
  // one, instead of filling info.
  images_ = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfo(kRootText, 0, &info, static_cast<UINT>(sizeof info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  TreeView_SetImageList(*this, images_, TVSIL_NORMAL);
  // Cleared, so the root's icon look-up joins "" and "\" into "\".
  currentFolder_.clear();
  if (const HTREEITEM root = InsertItem(kRootText, true, TVI_ROOT)) TreeView_Expand(*this, root, TVE_EXPAND);
  return true;
}

std::u16string CFolderBrowser::SelectedPath() const {
  const HTREEITEM selected = TreeView_GetSelection(*this);
  if (!selected) return {};
  std::u16string path = PathOf(selected);
  // The shell's word decides, so a storage card's folder counts as a folder too.
  if (const auto info = ShellInfoOf(path);
      info && (info->szTypeName == u"Folder" || info->szTypeName == u"Removable Storage")) {
    return {};
  }
  return path;
}

bool CFolderBrowser::PassesFilter(std::u16string_view fileName, std::u16string_view filter) {
  const std::size_t dot = fileName.rfind(u'.');
  const std::u16string_view extension = dot == std::u16string_view::npos ? fileName : fileName.substr(dot + 1);
  return FoldCase(filter).find(FoldCase(extension)) != std::u16string::npos;
}

LRESULT CFolderBrowser::OnItemExpanding(NMHDR* header) {
  const auto* change = reinterpret_cast<const NMTREEVIEWW*>(header);
  const HTREEITEM item = change->itemNew.hItem;
  // A folder is read at its first expansion only; later changes show after the next set-up.
  if (change->action != TVE_EXPAND || (change->itemNew.state & TVIS_EXPANDEDONCE) != 0 ||
      TreeView_GetChild(*this, item) != nullptr) {
    return 0;
  }
  FillFolder(item);
  return 0;
}

LRESULT CFolderBrowser::OnDestroy(WPARAM wParam, LPARAM lParam) {
  Empty();
  return DefWindowProc(WM_DESTROY, wParam, lParam);
}

HTREEITEM CFolderBrowser::InsertItem(std::u16string_view name, bool expandable, HTREEITEM parent) {
  if (name == u"." || name == u"..") return nullptr;
  int icon = folderIcon_;
  // The folder icon is looked up once, at the first expandable item, and then reused; each file
  // gets its own look-up, and an item whose look-up fails is skipped.
  if (!expandable || folderIcon_ < 0) {
    const auto info = ShellInfoOf(JoinDevicePath(currentFolder_, name));
    if (!info) return nullptr;
    icon = info->iIcon;
    if (expandable) folderIcon_ = icon;
  }
  std::u16string text(name);
  TVINSERTSTRUCTW insert;
  insert.hParent = parent;
  // Folders go in sorted by the tree; files, inserted after them, keep the order FillFolder sorted
  // them into.
  insert.hInsertAfter = expandable ? TVI_SORT : TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  insert.item.pszText = text.data();
  insert.item.iImage = icon;
  insert.item.iSelectedImage = icon;
  // Claiming one child up front gives the item an expand button before the folder is read.
  insert.item.cChildren = expandable ? 1 : 0;
  return TreeView_InsertItem(*this, insert);
}

void CFolderBrowser::FillFolder(HTREEITEM item) {
  const CWaitCursor wait;
  std::u16string folder = PathOf(item);
  // The root "\" already ends in a backslash; "\A" becomes "\A\".
  if (folder.back() != u'\\') folder += u'\\';
  // InsertItem resolves names against this folder, so it is set before any insert.
  currentFolder_ = folder;
  std::vector<std::u16string> folders;
  std::vector<std::u16string> files;
  VisitFolder(device_, folder, [&](const FolderEntry& entry) {
    if (entry.folder) {
      folders.push_back(entry.name);
    } else if (PassesFilter(entry.name, filter_)) {
      files.push_back(entry.name);
    }
    return true;
  });
  std::stable_sort(files.begin(), files.end(), FoldedLess);

  // Redraw is off while the items go in and is turned back on afterwards.
  SendMessageW(*this, WM_SETREDRAW, FALSE, 0);
  bool filled = false;
  for (const std::u16string& name : folders) {
    // Each sub-folder is read once more here, so it gets a button only when it holds something to
    // show.
    filled |= InsertItem(name, HasEntriesToShow(JoinDevicePath(folder, name)), item) != nullptr;
  }
  for (const std::u16string& name : files) filled |= InsertItem(name, false, item) != nullptr;
  if (!filled) {
    // Nothing to show after all (the folder changed or cannot be read): no button that opens
    // onto nothing.
    TVITEMW mark;
    mark.mask = TVIF_HANDLE | TVIF_CHILDREN;
    mark.hItem = item;
    mark.cChildren = 0;
    TreeView_SetItem(*this, mark);
  }
  SendMessageW(*this, WM_SETREDRAW, TRUE, 0);
}

bool CFolderBrowser::HasEntriesToShow(std::u16string_view folderPath) const {
  bool found = false;
  VisitFolder(device_, folderPath, [&](const FolderEntry& entry) {
    // Stops at the first sub-folder or passing file.
    found = entry.folder || PassesFilter(entry.name, filter_);
    return !found;
  });
  return found;
}

std::u16string CFolderBrowser::PathOf(HTREEITEM item) const {
  std::u16string path = TextOf(item);
  for (HTREEITEM up = TreeView_GetParent(*this, item); up != nullptr; up = TreeView_GetParent(*this, up)) {
    const std::u16string text = TextOf(up);
    // For the items "\" > "A" > "B" the path grows from "B" to "A\B" and then to "\A\B", with no
    // backslash doubled after the root.
    path = text == kRootText ? text + path : text + u'\\' + path;
  }
  return path;
}

std::u16string CFolderBrowser::TextOf(HTREEITEM item) const {
  // Leaves room for the longest name plus its terminating null.
  std::u16string text(kLongestName + 1, u'\0');
  TVITEMW read;
  read.mask = TVIF_HANDLE | TVIF_TEXT;
  read.hItem = item;
  read.pszText = text.data();
  read.cchTextMax = static_cast<int>(text.size());
  if (!TreeView_GetItem(*this, &read)) return {};
  text.resize(BoundedLength(text.data(), text.size()));
  return text;
}

void CFolderBrowser::Empty() {
  // There is nothing to empty once the tree window is gone or was never bound.
  if (!GetSafeHwnd()) return;
  TreeView_SetImageList(*this, nullptr, TVSIL_NORMAL);
  images_ = nullptr;
  TreeView_DeleteAllItems(*this);
}
