// Decoding a skin image: a PNG stream read through a byte stream into a 24-bit bitmap.
#pragma once

#include "skin/ByteStream.h"
#include "skin/SkinBitmap.h"

// Expands palettes, low bit depths and grey to 8-bit RGB, strips 16-bit samples and any alpha
// channel, and corrects a file's own gamma to the screen's 2.2. False, with the bitmap left
// empty, for a stream that is not a whole, sound PNG or an image larger than a skin's largest.
bool DecodePng(CSkinBitmap& bitmap, CByteStream& stream);
