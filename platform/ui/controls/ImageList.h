// Image lists: rows of same-sized images, each with an optional mask, drawn by index. Lists
// and tree views draw their items' images from them and size their rows by them.
//
// A list belongs to whoever created it: controls never destroy the image lists set into them,
// so an owner releases its list once (ImageListHandle does that on scope end). Handles are
// checked: a destroyed list's handle is refused by every call, never followed.
#pragma once

#include <cstdint>

#include "platform/ui/gdi/Bitmap.h"
#include "platform/ui/gdi/Color.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Icon.h"
#include "platform/ui/window/WindowTypes.h"

namespace platform {

struct IMAGELIST__;
using HIMAGELIST = IMAGELIST__*;

// ImageList_Create flags.
inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLOR = 0x0000;
inline constexpr UINT ILC_COLOR24 = 0x0018;

// ImageList_Draw styles.
inline constexpr UINT ILD_NORMAL = 0x0000;
inline constexpr UINT ILD_TRANSPARENT = 0x0001;
inline constexpr UINT ILD_SELECTED = 0x0004;  // blended with the highlight colour
inline constexpr UINT ILD_MASK = 0x0010;      // the mask alone

inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// Images of width x height pixels. Null for a non-positive size.
HIMAGELIST ImageList_Create(int width, int height, UINT flags, int initial, int grow);
// False for a handle that names no list and for the system list, which lives for the program.
BOOL ImageList_Destroy(HIMAGELIST list);

// Appends the images of a strip (as many as fit its width); `mask` (may be null) is the same
// size, black where the image shows and white where it is transparent. Answers the index of
// the first image added, or -1.
int ImageList_Add(HIMAGELIST list, const HBITMAP& image, const HBITMAP& mask);
// As ImageList_Add, with the pixels of `maskColor` transparent.
int ImageList_AddMasked(HIMAGELIST list, const HBITMAP& image, COLORREF maskColor);
// Appends an icon, scaled to the list's size; answers its index or -1.
int ImageList_AddIcon(HIMAGELIST list, const HICON& icon);
// index -1 removes every image.
BOOL ImageList_Remove(HIMAGELIST list, int index);

int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* width, int* height);

// Draws image `index` with its top-left corner at (x, y).
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

// The shell's list of small file icons (16 x 16 per scale unit), made on first use and kept for
// the program's life. The shell fills it; trees and lists show it.
HIMAGELIST ImageList_GetSystemSmall();

// Owns one image list and destroys it when it goes.
class ImageListHandle {
 public:
  ImageListHandle() = default;
  explicit ImageListHandle(HIMAGELIST list) : list_(list) {}
  ImageListHandle(ImageListHandle&& other) noexcept : list_(other.release()) {}
  ImageListHandle& operator=(ImageListHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ImageListHandle(const ImageListHandle&) = delete;
  ImageListHandle& operator=(const ImageListHandle&) = delete;
  ~ImageListHandle() { reset(); }

  HIMAGELIST get() const { return list_; }
  HIMAGELIST release() {
    HIMAGELIST list = list_;
    list_ = nullptr;
    return list;
  }
  void reset(HIMAGELIST list = nullptr) {
    if (list_ != nullptr) ImageList_Destroy(list_);
    list_ = list;
  }
  explicit operator bool() const { return list_ != nullptr; }

 private:
  HIMAGELIST list_ = nullptr;
};

}  // namespace platform
