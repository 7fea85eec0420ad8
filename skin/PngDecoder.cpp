#include "skin/PngDecoder.h"

#include <png.h>

#include <cstdint>
#include <new>
#include <vector>

namespace {

// The decoded rows and the pointers libpng fills them through. Owned by the caller of
// ReadImage, so a libpng error that jumps out of the read leaves nothing to leak.
struct DecodedImage {
  std::vector<std::uint8_t> pixels;
  std::vector<png_bytep> rows;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
};

// libpng stops a failed read by jumping back to ReadImage's setjmp; it must not print.
[[noreturn]] void StopOnError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// Called from inside libpng; raising an error here jumps out over libpng's own frames only,
// and this frame holds nothing that needs destroying.
void ReadFromStream(png_structp png, png_bytep data, png_size_t length) {
  auto* stream = static_cast<CByteStream*>(png_get_io_ptr(png));
  if (stream->Read(data, 1, length) != length) png_error(png, "Read Error");
}

void SetTransforms(png_structp png, png_infop info, int bitDepth, int colourType) {
  if (bitDepth == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
  if (bitDepth < 8) png_set_expand(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_expand(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  double fileGamma = 0;
  if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, 2.2, fileGamma);
  // The bitmap takes 3 bytes a pixel; skin images carry their transparency in mask packs.
  if ((colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS)) png_set_strip_alpha(png);
}

// The one function that may be jumped back into. Between setjmp and the end nothing here owns
// anything: the image buffers belong to the caller and the png structures to DecodePng.
bool ReadImage(png_structp png, png_infop info, CByteStream& stream, DecodedImage& image) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;

  png_set_read_fn(png, &stream, ReadFromStream);
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  SetTransforms(png, info, bitDepth, colourType);

  png_read_update_info(png, info);
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  const png_size_t rowBytes = png_get_rowbytes(png, info);
  if (bitDepth != 8 || rowBytes != static_cast<png_size_t>(width) * 3) return false;

  image.pixels.resize(rowBytes * height);
  image.rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) image.rows[y] = image.pixels.data() + rowBytes * y;
  png_read_image(png, image.rows.data());
  png_read_end(png, nullptr);
  image.width = width;
  image.height = height;
  return true;
}

// The png structures of one decode, destroyed however it ends.
class PngReader {
 public:
  PngReader() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, StopOnError, IgnoreWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~PngReader() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

}  // namespace

bool DecodePng(CSkinBitmap& bitmap, CByteStream& stream) {
  bitmap.Destroy();
  PngReader reader;
  if (reader.png() == nullptr || reader.info() == nullptr) return false;
  // A hostile header must not make the decoder allocate more than the largest skin image.
  png_set_user_limits(reader.png(), CSkinBitmap::kMaxSide, CSkinBitmap::kMaxSide);
  DecodedImage image;
  try {
    if (!ReadImage(reader.png(), reader.info(), stream, image)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return bitmap.SetPixels(image.pixels, static_cast<int>(image.width), static_cast<int>(image.height));
}
