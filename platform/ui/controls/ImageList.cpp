// Image lists: each image is kept as an icon (colour image and mask), so drawing reuses the
// drawing layer's masked icon blit.
#include "platform/ui/controls/ImageList.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/ui/controls/Controls.h"

namespace platform {

namespace {

struct ImageList {
  int width = 0;
  int height = 0;
  bool masked = false;
  std::vector<HICON> images;
};

// The program's image lists by handle. Lists are shared out to callers while they draw, so a
// list destroyed meanwhile lives until the drawing ends.
class ImageListTable {
 public:
  // Never destroyed: owners may release their lists while the program ends.
  static ImageListTable& Get() {
    static ImageListTable* const table = new ImageListTable;
    return *table;
  }

  HIMAGELIST Add(std::shared_ptr<ImageList> list) {
    std::lock_guard lock(mutex_);
    const HIMAGELIST handle = reinterpret_cast<HIMAGELIST>(++lastNumber_);
    lists_[handle] = std::move(list);
    return handle;
  }
  std::shared_ptr<ImageList> Find(HIMAGELIST handle) const {
    std::lock_guard lock(mutex_);
    const auto found = lists_.find(handle);
    return found != lists_.end() ? found->second : nullptr;
  }
  bool Remove(HIMAGELIST handle) {
    std::lock_guard lock(mutex_);
    if (handle == system_) return false;
    return lists_.erase(handle) > 0;
  }
  HIMAGELIST System() {
    std::call_once(systemMade_, [this] {
      const int side = 16 * ControlScale();
      auto list = std::make_shared<ImageList>();
      list->width = side;
      list->height = side;
      list->masked = true;
      const HIMAGELIST handle = Add(std::move(list));
      std::lock_guard lock(mutex_);
      system_ = handle;
    });
    std::lock_guard lock(mutex_);
    return system_;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<HIMAGELIST, std::shared_ptr<ImageList>> lists_;  // guarded by mutex_
  std::uintptr_t lastNumber_ = 0;                                     // guarded by mutex_
  HIMAGELIST system_ = nullptr;                                       // guarded by mutex_
  std::once_flag systemMade_;
};

// A width x height piece of `source` starting at column `left`, or of an all-`fill` bitmap
// where the source has none.
HBITMAP Piece(const HBITMAP& source, int left, int width, int height, COLORREF fill) {
  HBITMAP piece = Bitmap::Create(width, height);
  if (!piece) return nullptr;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool inside = source && left + x < source->width() && y < source->height();
      piece->surface().SetPixel(x, y, inside ? source->surface().GetPixel(left + x, y) : fill);
    }
  }
  return piece;
}

// An icon of one image: where the mask is white the colour is made black, as an icon's XOR
// image must be for the background to show unchanged.
HICON MakeImage(const HBITMAP& color, const HBITMAP& mask) {
  for (int y = 0; y < color->height(); ++y) {
    for (int x = 0; x < color->width(); ++x) {
      if (mask->surface().GetPixel(x, y) != RGB(0, 0, 0)) color->surface().SetPixel(x, y, RGB(0, 0, 0));
    }
  }
  ICONINFO info;
  info.hbmColor = color;
  info.hbmMask = mask;
  return CreateIconIndirect(info);
}

int AddStrip(ImageList& list, const HBITMAP& image, const HBITMAP& mask) {
  if (!image || list.width <= 0) return -1;
  const int count = std::max(1, image->width() / list.width);
  const int first = static_cast<int>(list.images.size());
  for (int index = 0; index < count; ++index) {
    const int left = index * list.width;
    HBITMAP color = Piece(image, left, list.width, list.height, RGB(0, 0, 0));
    HBITMAP pieceMask = Piece(list.masked ? mask : nullptr, left, list.width, list.height, RGB(0, 0, 0));
    if (!color || !pieceMask) return -1;
    HICON icon = MakeImage(color, pieceMask);
    if (!icon) return -1;
    list.images.push_back(std::move(icon));
  }
  return first;
}

}  // namespace

HIMAGELIST ImageList_Create(int width, int height, UINT flags, int initial, int /*grow*/) {
  if (width <= 0 || height <= 0) return nullptr;
  auto list = std::make_shared<ImageList>();
  list->width = width;
  list->height = height;
  list->masked = (flags & ILC_MASK) != 0;
  list->images.reserve(static_cast<std::size_t>(std::max(initial, 0)));
  return ImageListTable::Get().Add(std::move(list));
}

BOOL ImageList_Destroy(HIMAGELIST list) { return ImageListTable::Get().Remove(list) ? TRUE : FALSE; }

int ImageList_Add(HIMAGELIST handle, const HBITMAP& image, const HBITMAP& mask) {
  const auto list = ImageListTable::Get().Find(handle);
  return list ? AddStrip(*list, image, mask) : -1;
}

int ImageList_AddMasked(HIMAGELIST handle, const HBITMAP& image, COLORREF maskColor) {
  const auto list = ImageListTable::Get().Find(handle);
  if (!list || !image) return -1;
  HBITMAP mask = Bitmap::Create(image->width(), image->height());
  if (!mask) return -1;
  for (int y = 0; y < image->height(); ++y) {
    for (int x = 0; x < image->width(); ++x) {
      const bool transparent = image->surface().GetPixel(x, y) == maskColor;
      mask->surface().SetPixel(x, y, transparent ? RGB(255, 255, 255) : RGB(0, 0, 0));
    }
  }
  const bool wasMasked = list->masked;
  list->masked = true;  // the colour key is a mask even in a list made without ILC_MASK
  const int index = AddStrip(*list, image, mask);
  list->masked = wasMasked;
  return index;
}

int ImageList_AddIcon(HIMAGELIST handle, const HICON& icon) {
  const auto list = ImageListTable::Get().Find(handle);
  if (!list || !icon) return -1;
  auto scale = [&](const Bitmap& source, COLORREF fill) {
    HBITMAP scaled = Bitmap::Create(list->width, list->height);
    if (!scaled) return scaled;
    for (int y = 0; y < list->height; ++y) {
      for (int x = 0; x < list->width; ++x) {
        const int sourceX = x * source.width() / list->width;
        const int sourceY = y * source.height() / list->height;
        scaled->surface().SetPixel(x, y, source.width() > 0 ? source.surface().GetPixel(sourceX, sourceY) : fill);
      }
    }
    return scaled;
  };
  HBITMAP color = scale(icon->color(), RGB(0, 0, 0));
  HBITMAP mask = scale(icon->mask(), RGB(255, 255, 255));
  if (!color || !mask) return -1;
  HICON image = MakeImage(color, mask);
  if (!image) return -1;
  list->images.push_back(std::move(image));
  return static_cast<int>(list->images.size()) - 1;
}

BOOL ImageList_Remove(HIMAGELIST handle, int index) {
  const auto list = ImageListTable::Get().Find(handle);
  if (!list) return FALSE;
  if (index == -1) {
    list->images.clear();
    return TRUE;
  }
  if (index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  list->images.erase(list->images.begin() + index);
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST handle) {
  const auto list = ImageListTable::Get().Find(handle);
  return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST handle, int* width, int* height) {
  const auto list = ImageListTable::Get().Find(handle);
  if (!list || width == nullptr || height == nullptr) return FALSE;
  *width = list->width;
  *height = list->height;
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST handle, int index, HDC dc, int x, int y, UINT style) {
  const auto list = ImageListTable::Get().Find(handle);
  if (!list || dc == nullptr || index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  const HICON& image = list->images[static_cast<std::size_t>(index)];
  if ((style & ILD_MASK) != 0) return dc->DrawIconEx(x, y, image, 0, 0, DI_MASK) ? TRUE : FALSE;
  if (!dc->DrawIconEx(x, y, image, 0, 0, DI_NORMAL)) return FALSE;
  if ((style & ILD_SELECTED) != 0) {
    // Every other pixel of the image's opaque part in the highlight colour.
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    for (int row = 0; row < list->height; ++row) {
      for (int column = row % 2; column < list->width; column += 2) {
        if (image->mask().surface().GetPixel(column, row) == RGB(0, 0, 0)) dc->SetPixel(x + column, y + row, highlight);
      }
    }
  }
  return TRUE;
}

HIMAGELIST ImageList_GetSystemSmall() { return ImageListTable::Get().System(); }

}  // namespace platform
