// Loading one image or one mask from the skin's packs, and drawing an image through its mask.
//
// A mask holds one byte per pixel of the image with the same number (0 transparent, 255
// opaque), rows of exactly image-width bytes, bottom row first; an empty mask is none.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/files/Device.h"
#include "skin/SkinBitmap.h"

using SkinMask = std::vector<std::uint8_t>;

// Finds the image in the index and decodes its bytes from the data file. True whenever the
// bytes were read, also when they did not decode: the bitmap then stays empty, and drawing
// skips it. False, with the bitmap empty, for a missing pack or entry or an entry that reaches
// past the data file's end.
bool LoadSkinImage(CSkinBitmap& bitmap, std::u16string_view indexPath, std::uint32_t imageNumber,
                   std::u16string_view dataPath, const platform::Device& device = platform::ThisDevice());

// Finds the mask in the index and reads it from the gzip data file, skipping the 4-byte field
// in front of it. False, with the mask empty, for a missing pack or entry, an entry shorter than
// that field or larger than a skin image's largest mask, or data that ends before the entry does.
bool LoadSkinMask(std::u16string_view indexPath, std::uint32_t imageNumber, std::u16string_view dataPath,
                  SkinMask& mask, const platform::Device& device = platform::ThisDevice());

// Blends the image onto the context at (x, y) through the mask, as if the image had been
// prepared against white. Nothing is drawn for an empty image or a mask shorter than the image.
void BlendDraw(platform::HDC dc, int x, int y, const CSkinBitmap& bitmap, const SkinMask& mask);
