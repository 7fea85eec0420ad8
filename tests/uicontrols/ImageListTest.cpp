// Image lists: adding strips and masked images, drawing through the mask, handles that die.
#include <gtest/gtest.h>

#include "platform/ui/controls/ImageList.h"

namespace {

using namespace platform;

// Exercises the image list API against solid bitmaps. It checks that a strip is split into images
// of the list's width, and that a masked image drawn onto a device context leaves the background
// wherever the mask colour was. It also checks that an icon is stretched to the list's cell size,
// and that a destroyed handle is refused while the shared small system list survives. Filled
// returns a bitmap with every pixel of its surface set to one colour, so each test starts from a
// known picture and paints single pixels over it.
HBITMAP Filled(int width, int height, COLORREF color) {
  HBITMAP bitmap = Bitmap::Create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) bitmap->surface().SetPixel(x, y, color);
  }
  return bitmap;
}

TEST(ImageList, AStripAddsOneImagePerWidth) {
  ImageListHandle list(ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 0, 1));
  // A 12-wide strip at an image width of 4 becomes three images, 0 to 2, so Add answers 0 and the
  // next single image gets index 3.
  EXPECT_EQ(ImageList_Add(list.get(), Filled(12, 4, RGB(255, 0, 0)), nullptr), 0);
  EXPECT_EQ(ImageList_Add(list.get(), Filled(4, 4, RGB(0, 255, 0)), nullptr), 3);
  EXPECT_EQ(ImageList_GetImageCount(list.get()), 4);
  int width = 0;
  int height = 0;
  EXPECT_TRUE(ImageList_GetIconSize(list.get(), &width, &height));
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 4);
  // Removing image 0 of four leaves 3.
  EXPECT_TRUE(ImageList_Remove(list.get(), 0));
  EXPECT_EQ(ImageList_GetImageCount(list.get()), 3);
  // Index -1 removes every image, taking the count from 3 to 0.
  EXPECT_TRUE(ImageList_Remove(list.get(), -1));
  EXPECT_EQ(ImageList_GetImageCount(list.get()), 0);
}

TEST(ImageList, AMaskColourLeavesTheBackgroundShowing) {
  ImageListHandle list(ImageList_Create(4, 4, ILC_COLOR24, 0, 1));
  HBITMAP picture = Filled(4, 4, RGB(255, 0, 255));
  picture->surface().SetPixel(1, 1, RGB(0, 0, 255));
  ASSERT_EQ(ImageList_AddMasked(list.get(), picture, RGB(255, 0, 255)), 0);
  auto dc = CreateCompatibleDC(nullptr);
  dc->SelectObject(Filled(8, 8, RGB(10, 20, 30)));
  EXPECT_TRUE(ImageList_Draw(list.get(), 0, dc.get(), 2, 2, ILD_NORMAL));
  // Drawn at (2,2), the blue pixel at (1,1) of the picture lands at (3,3). The magenta pixels
  // matched the mask colour, so (2,2) keeps the dark fill, and (0,0) lies outside the drawn image
  // altogether.
  EXPECT_EQ(dc->GetPixel(3, 3), RGB(0, 0, 255));
  EXPECT_EQ(dc->GetPixel(2, 2), RGB(10, 20, 30));
  EXPECT_EQ(dc->GetPixel(0, 0), RGB(10, 20, 30));
  // Only image 0 exists, so drawing index 1 fails.
  EXPECT_FALSE(ImageList_Draw(list.get(), 1, dc.get(), 0, 0, ILD_NORMAL));
}

TEST(ImageList, AnIconIsScaledToTheListsSize) {
  ImageListHandle list(ImageList_Create(8, 8, ILC_COLOR24 | ILC_MASK, 0, 1));
  ICONINFO info;
  info.hbmColor = Filled(4, 4, RGB(200, 0, 0));
  info.hbmMask = Filled(4, 4, RGB(0, 0, 0));
  ASSERT_EQ(ImageList_AddIcon(list.get(), CreateIconIndirect(info)), 0);
  auto dc = CreateCompatibleDC(nullptr);
  dc->SelectObject(Filled(8, 8, RGB(255, 255, 255)));
  ImageList_Draw(list.get(), 0, dc.get(), 0, 0, ILD_NORMAL);
  // The 4x4 icon fills the whole 8x8 cell after scaling, so even the far corner (7,7) takes its
  // colour over the white fill.
  EXPECT_EQ(dc->GetPixel(7, 7), RGB(200, 0, 0));
}

TEST(ImageList, ADestroyedHandleIsRefusedAndTheSystemListStays) {
  const HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24, 0, 1);
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_FALSE(ImageList_Destroy(list));
  // A dead handle makes Add answer -1 and the count read 0.
  EXPECT_EQ(ImageList_Add(list, Filled(4, 4, RGB(1, 2, 3)), nullptr), -1);
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  // A zero width is refused at creation with a null handle.
  EXPECT_EQ(ImageList_Create(0, 4, ILC_COLOR24, 0, 1), nullptr);
  const HIMAGELIST system = ImageList_GetSystemSmall();
  EXPECT_EQ(ImageList_GetSystemSmall(), system);
  // Every call answers the same system handle and Destroy refuses it, so its 16-pixel size still
  // reads afterwards.
  EXPECT_FALSE(ImageList_Destroy(system));
  int width = 0;
  int height = 0;
  EXPECT_TRUE(ImageList_GetIconSize(system, &width, &height));
  EXPECT_EQ(width, 16);
}

}  // namespace
