// The shell's file icons, drawn once per size and kept for the program's life.
#include <map>
#include <mutex>

#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/shell/Shell.h"
#include "platform/ui/shell/ShellMetrics.h"

namespace platform {

namespace {

// Draws on a 16-unit grid scaled to the icon's size; the mask is black where it draws.
class IconPainter {
 public:
  // Both bitmaps go into their own device contexts; the colour starts black and the mask white, so
  // any pixel no Fill or Frame touches is left transparent in the finished icon.
  explicit IconPainter(int size)
      : size_(size),
        color_(Bitmap::Create(size, size, Surface::Rows::TopDown)),
        mask_(Bitmap::Create(size, size, Surface::Rows::TopDown)),
        colorDc_(CreateCompatibleDC(nullptr)),
        maskDc_(CreateCompatibleDC(nullptr)) {
    colorDc_->SelectObject(color_);
    maskDc_->SelectObject(mask_);
    colorDc_->FillSolidRect({0, 0, size, size}, RGB(0, 0, 0));
    maskDc_->FillSolidRect({0, 0, size, size}, RGB(255, 255, 255));
  }

  void Fill(int left, int top, int right, int bottom, COLORREF color) {
    // Grid units become pixels by size_/16 with truncation; at size 32, Fill(1, 3, 7, 5) covers
    // pixels {2, 6, 14, 10}.
    const RECT box{left * size_ / 16, top * size_ / 16, right * size_ / 16, bottom * size_ / 16};
    colorDc_->FillSolidRect(box, color);
    maskDc_->FillSolidRect(box, RGB(0, 0, 0));
  }
  void Frame(int left, int top, int right, int bottom, COLORREF color) {
    // The outline is one grid unit thick, at least one pixel (two pixels at size 32), and its four
    // edges lie inside the box, overlapping at the corners.
    const int unit = std::max(1, size_ / 16);
    const RECT box{left * size_ / 16, top * size_ / 16, right * size_ / 16, bottom * size_ / 16};
    for (const RECT& edge : {RECT{box.left, box.top, box.right, box.top + unit},
                             RECT{box.left, box.bottom - unit, box.right, box.bottom},
                             RECT{box.left, box.top, box.left + unit, box.bottom},
                             RECT{box.right - unit, box.top, box.right, box.bottom}}) {
      colorDc_->FillSolidRect(edge, color);
      maskDc_->FillSolidRect(edge, RGB(0, 0, 0));
    }
  }

  HICON Finish() {
    // The device contexts are released first, so neither bitmap is still selected into one when
    // the icon is built; after Finish the painter cannot draw again.
    colorDc_.reset();
    maskDc_.reset();
    ICONINFO info;
    info.hbmColor = color_;
    info.hbmMask = mask_;
    return CreateIconIndirect(info);
  }

 private:
  int size_;
  HBITMAP color_;
  HBITMAP mask_;
  std::unique_ptr<DeviceContext> colorDc_;
  std::unique_ptr<DeviceContext> maskDc_;
};

// Shapes are painted in order, each over the ones before; the document's loop draws lines at rows
// 4, 7 and 10, since 13 passes 12.
HICON Draw(ShellIcon icon, int size) {
  IconPainter painter(size);
  const COLORREF outline = RGB(90, 70, 20);
  switch (icon) {
    case ShellIcon::Folder:
      painter.Fill(1, 3, 7, 5, RGB(240, 200, 80));
      painter.Fill(1, 5, 15, 14, RGB(250, 215, 100));
      painter.Frame(1, 5, 15, 14, outline);
      break;
    case ShellIcon::StorageCard:
      painter.Fill(3, 1, 13, 15, RGB(60, 60, 70));
      painter.Fill(4, 2, 12, 8, RGB(200, 200, 210));
      painter.Fill(4, 12, 12, 14, RGB(220, 180, 60));
      break;
    case ShellIcon::Document:
      painter.Fill(3, 1, 13, 15, RGB(255, 255, 255));
      painter.Frame(3, 1, 13, 15, RGB(80, 80, 80));
      for (int line = 4; line <= 12; line += 3) painter.Fill(5, line, 11, line + 1, RGB(120, 120, 160));
      break;
    case ShellIcon::Program:
      painter.Fill(1, 2, 15, 14, RGB(255, 255, 255));
      painter.Fill(1, 2, 15, 5, RGB(20, 70, 160));
      painter.Frame(1, 2, 15, 14, RGB(20, 40, 90));
      break;
  }
  return painter.Finish();
}

}  // namespace

HICON ShellIconImage(ShellIcon icon, bool small) {
  // The pixel size follows the current scale: a large icon at scale 2 is 64 pixels.
  const int size = (small ? 16 : 32) * shell::Scale();
  static std::mutex mutex;
  // Keyed by icon and pixel size, so a change of scale draws a new set while icons already handed
  // out stay valid; none is ever freed.
  static std::map<std::pair<int, int>, HICON> drawn;  // guarded by mutex
  std::lock_guard lock(mutex);
  // operator[] inserts a null handle for a new key, and null means not drawn yet; drawing under
  // the lock keeps two threads from drawing the same icon, and a failed draw is tried again on the
  // next call.
  HICON& cached = drawn[{static_cast<int>(icon), size}];
  if (!cached) cached = Draw(icon, size);
  return cached;
}

}  // namespace platform
