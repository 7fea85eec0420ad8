// Equally sized icons from the skin's icon packs ("ICON16", "ICON24", "ICON32" and their masks),
// drawn blended through their masks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "skin/SkinConfig.h"
#include "skin/SkinImages.h"

class CIconSet {
 public:
  CIconSet() = default;
  CIconSet(const CIconSet&) = delete;
  CIconSet& operator=(const CIconSet&) = delete;

  // Icon i is image imageNumbers[i] of the packs of that size; an icon that fails to load stays
  // empty and is not drawn.
  void Load(int iconSize, std::span<const std::uint32_t> imageNumbers, CSkinConfig& skin = ThisSkinConfig(),
            const platform::Device& device = platform::ThisDevice());
  int Size() const { return iconSize_; }
  int Count() const { return static_cast<int>(bitmaps_.size()); }
  // Nothing for an index outside the set.
  void Draw(platform::HDC dc, int index, int x, int y) const;
  void Destroy();

  const CSkinBitmap& bitmap(int index) const { return *bitmaps_.at(static_cast<std::size_t>(index)); }
  const SkinMask& mask(int index) const { return masks_.at(static_cast<std::size_t>(index)); }

 private:
  int iconSize_ = 0;
  std::vector<std::unique_ptr<CSkinBitmap>> bitmaps_;
  std::vector<SkinMask> masks_;
};
