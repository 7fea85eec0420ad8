// CFolderBrowser: a tree view showing the device's folders from "\" downwards and, in each, the
// files whose extension passes a filter. It reads the file system lazily, one folder at its
// first expansion, and answers its owner one question: the full path of the selected file.
//
// Bound to a tree view of its owner dialog (SubclassDlgItem) and set up once; its expansion
// notifications come back to it reflected. Everything runs on the user-interface thread. Items
// live until the tree is destroyed, when the browser empties it and detaches the shell's image
// list (which the shell keeps for the program's life).
#pragma once

#include <string>
#include <string_view>

#include "platform/files/Device.h"
#include "platform/ui/controls/ImageList.h"
#include "platform/ui/controls/TreeView.h"
#include "platform/ui/framework/WindowBase.h"

class CFolderBrowser : public platform::CWindowBase {
 public:
  // Icons and type names come from the shell, which looks at the program's own device; the
  // folders are read from `device`, which is that same device outside tests of the listing.
  explicit CFolderBrowser(const platform::Device& device);
  ~CFolderBrowser() override;

  // Binds the tree, keeps the filter (".nbl": a file passes when its extension occurs anywhere
  // in it, letter case aside), attaches the shell's small icons and lists the root folder.
  bool SetUp(platform::UINT treeId, platform::HWND dialog, std::u16string_view filter);

  // The selected file's full path, such as \My Documents\Cards\Photos.nbl; empty when nothing
  // or a folder is selected.
  std::u16string SelectedPath() const;

  // Whether a file of that name is listed under `filter`.
  static bool PassesFilter(std::u16string_view fileName, std::u16string_view filter);

  const platform::MessageMap* GetMessageMap() const override;

 private:
  platform::LRESULT OnItemExpanding(platform::NMHDR* header);
  platform::LRESULT OnDestroy(platform::WPARAM wParam, platform::LPARAM lParam);

  // Inserts one entry of `currentFolder_`; null when the shell gives it no icon.
  platform::HTREEITEM InsertItem(std::u16string_view name, bool expandable, platform::HTREEITEM parent);
  void FillFolder(platform::HTREEITEM item);
  // Whether the folder holds a sub-folder or a file that passes the filter.
  bool HasEntriesToShow(std::u16string_view folderPath) const;
  // The item's path from the texts of it and its ancestors: "\" for the root item, else
  // "\A\B" (without a closing backslash).
  std::u16string PathOf(platform::HTREEITEM item) const;
  std::u16string TextOf(platform::HTREEITEM item) const;
  void Empty();

  const platform::Device& device_;
  std::u16string filter_;
  std::u16string currentFolder_;  // the folder being filled, for the items' icon look-up
  platform::HIMAGELIST images_ = nullptr;  // the shell's; never destroyed here
  int folderIcon_ = -1;  // shared by every expandable item; looked up at the root item
};
