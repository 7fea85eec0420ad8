// The gallery's parts: its pages of controls, its owner-drawn list with tap-and-hold, and the
// status line that names the last notification the gallery heard.
#pragma once

#include <string>

#include "platform/ui/controls/Controls.h"
#include "platform/ui/controls/TreeView.h"
#include "platform/ui/window/User.h"

namespace gallery {

using namespace platform;

// Control ids. The first page holds the fields, the second the lists.
enum : int {
  kTitle = 100,
  kNameEdit = 101,
  kPasswordEdit = 102,
  kSizeEdit = 103,
  kSizeSpin = 104,
  kTimeoutList = 105,
  kExplorerCheck = 106,
  kPushButton = 107,
  kDefaultButton = 108,
  kDisabledButton = 109,
  kToListsButton = 110,
  kNameLabel = 111,
  kPasswordLabel = 112,
  kSizeLabel = 113,
  kTimeoutLabel = 114,
  kCardList = 201,
  kFolderTree = 202,
  kToFieldsButton = 203,
  kStatus = 299,
};

// The code the shell's tap-and-hold recognition sends to a control's parent; the gallery stands
// in for the shell here.
inline constexpr UINT kContextMenuCode = 1000;

// Positions in scale units of a 240 x 320 screen.
HWND CreateControl(HWND parent, const char16_t* className, const char16_t* text, DWORD style, int id, int x, int y,
                   int width, int height);

void CreateFieldsPage(HWND window);
void CreateListsPage(HWND window);
// Shows page 1 (fields) or 2 (lists).
void ShowPage(HWND window, int page);

// The list's rows and columns, its owner drawing and its hold recognition.
void FillCardList(HWND list);
// The tree's first level; deeper levels are filled when first expanded.
void FillFolderTree(HWND tree);
// Fills a folder on its first expansion (TVN_ITEMEXPANDINGW).
void FillFolder(HWND tree, const NMTREEVIEWW& expanding);

void SetStatus(HWND window, const std::u16string& text);
std::u16string Ascii(const std::string& text);

}  // namespace gallery
