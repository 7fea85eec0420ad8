/*
 * Loads a numbered list of equally sized icons from the skin's image and mask packs and draws them
 * blended through their masks. Load replaces any earlier set, and bitmaps_ and masks_ stay the
 * same length, so one index picks a matching pair.
 */
#include "skin/IconSet.h"

#include <string>

#include "platform/core/Text.h"

void CIconSet::Load(int iconSize, std::span<const std::uint32_t> imageNumbers, CSkinConfig& skin,
                    const platform::Device& device) {
  Destroy();
  iconSize_ = iconSize;
  // For size 24 the packs are "ICON24", "ICON24_INDEX", "ICON24_ALPHA" and "ICON24_ALPHA_INDEX".
  const std::u16string pack = u"ICON" + platform::Utf8ToUtf16(std::to_string(iconSize));
  const std::u16string images = skin.SkinPath(pack);
  const std::u16string imageIndex = skin.SkinPath(pack + u"_INDEX");
  const std::u16string masks = skin.SkinPath(pack + u"_ALPHA");
  const std::u16string maskIndex = skin.SkinPath(pack + u"_ALPHA_INDEX");
  // Each number adds one bitmap and one mask whatever the loads did, so icon i stays image
  // imageNumbers[i].
  for (const std::uint32_t number : imageNumbers) {
    auto bitmap = std::make_unique<CSkinBitmap>();
    LoadSkinImage(*bitmap, imageIndex, number, images, device);
    SkinMask mask;
    LoadSkinMask(maskIndex, number, masks, mask, device);
    bitmaps_.push_back(std::move(bitmap));
    masks_.push_back(std::move(mask));
  }
}

void CIconSet::Draw(platform::HDC dc, int index, int x, int y) const {
  if (index < 0 || index >= Count()) return;
  BlendDraw(dc, x, y, *bitmaps_[static_cast<std::size_t>(index)], masks_[static_cast<std::size_t>(index)]);
}

void CIconSet::Destroy() {
  bitmaps_.clear();
  masks_.clear();
  iconSize_ = 0;
}
