/*
 * Reads single entries out of the skin's image packs. FindPackEntry gives an entry's offset and
 * size from the index; LoadSkinImage then reads those raw bytes from the data file and hands them
 * to the PNG decoder, while LoadSkinMask reads them from the uncompressed form of a gzip data
 * file. BlendDraw captures the context under an image, mixes image and capture byte by byte
 * through the mask and draws the result back.
 */
#include "skin/SkinImages.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <optional>

#include "platform/core/UniqueFd.h"
#include "platform/files/File.h"
#include "skin/ByteStream.h"
#include "skin/PackIndex.h"
#include "skin/PngDecoder.h"

namespace {

// The field in front of every mask entry.
constexpr std::uint32_t kMaskFieldBytes = 4;
// 4096 x 4096 mask bytes plus the leading field: the most a mask of the largest skin image takes.
constexpr std::uint32_t kLargestMask =
    static_cast<std::uint32_t>(CSkinBitmap::kMaxSide) * CSkinBitmap::kMaxSide + kMaskFieldBytes;

// A gzip stream read from a device file, closed with it.
class GzipReader {
 public:
  explicit GzipReader(const platform::File& file) {
    // A duplicate, so gzclose closing it leaves the File's own descriptor open; when gzdopen
    // fails, the UniqueFd closes the copy.
    platform::UniqueFd copy(::dup(file.descriptor()));
    if (!copy) return;
    gz_ = ::gzdopen(copy.get(), "rb");
    // gzclose closes the descriptor from now on.
    if (gz_ != nullptr) (void)copy.release();
  }
  ~GzipReader() {
    if (gz_ != nullptr) ::gzclose(gz_);
  }
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  bool IsOpen() const { return gz_ != nullptr; }
  // Skips to `offset` bytes into the uncompressed data.
  bool SkipTo(std::uint64_t offset) {
    // Success means the returned position equals the requested offset into the uncompressed data.
    return ::gzseek(gz_, static_cast<z_off_t>(offset), SEEK_SET) == static_cast<z_off_t>(offset);
  }
  // Exactly `length` bytes, or nothing when the data ends first. The buffer grows with what
  // arrives, so an entry claiming more than the data holds costs no more than the data.
  std::optional<std::vector<std::uint8_t>> ReadExactly(std::uint32_t length) {
    constexpr std::uint32_t kStep = 64 * 1024;
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < length) {
      const std::uint32_t want = std::min<std::uint32_t>(kStep, length - static_cast<std::uint32_t>(bytes.size()));
      const std::size_t at = bytes.size();
      bytes.resize(at + want);
      // A short read, at end of data or on error, drops everything read so far.
      if (::gzread(gz_, bytes.data() + at, want) != static_cast<int>(want)) return std::nullopt;
    }
    return bytes;
  }

 private:
  gzFile gz_ = nullptr;
};

}  // namespace

bool LoadSkinImage(CSkinBitmap& bitmap, std::u16string_view indexPath, std::uint32_t imageNumber,
                   std::u16string_view dataPath, const platform::Device& device) {
  bitmap.Destroy();
  const PackEntry entry = FindPackEntry(indexPath, imageNumber, device);
  if (!entry.found) return false;
  std::optional<platform::File> file = platform::File::Open(device, dataPath, "rb");
  if (!file) return false;
  const std::optional<std::uint64_t> fileSize = file->Size();
  // Offset is checked first, then size against what remains, so offset + size is never computed
  // and cannot overflow.
  if (!fileSize || entry.offset > *fileSize || entry.size > *fileSize - entry.offset) return false;
  std::vector<std::uint8_t> bytes(entry.size);
  if (!file->Seek(entry.offset) || file->Read(std::as_writable_bytes(std::span(bytes))) != bytes.size()) {
    return false;
  }
  CMemStream stream(bytes.data(), bytes.size());
  // The decode result is not checked; true only means the bytes were read.
  DecodePng(bitmap, stream);
  return true;
}

bool LoadSkinMask(std::u16string_view indexPath, std::uint32_t imageNumber, std::u16string_view dataPath,
                  SkinMask& mask, const platform::Device& device) {
  mask.clear();
  const PackEntry entry = FindPackEntry(indexPath, imageNumber, device);
  if (!entry.found || entry.size < kMaskFieldBytes || entry.size > kLargestMask) return false;
  std::optional<platform::File> file = platform::File::Open(device, dataPath, "rb");
  if (!file) return false;
  GzipReader gzip(*file);
  if (!gzip.IsOpen()) return false;
  // Widened before adding 4 so a large offset cannot wrap.
  if (!gzip.SkipTo(std::uint64_t{entry.offset} + kMaskFieldBytes)) return false;
  std::optional<std::vector<std::uint8_t>> bytes = gzip.ReadExactly(entry.size - kMaskFieldBytes);
  if (!bytes) return false;
  mask = std::move(*bytes);
  return true;
}

void BlendDraw(platform::HDC dc, int x, int y, const CSkinBitmap& bitmap, const SkinMask& mask) {
  if (dc == nullptr || bitmap.IsEmpty()) return;
  const int width = bitmap.width();
  const int height = bitmap.height();
  // The mask needs width x height bytes, one per real pixel, with no stride padding.
  if (mask.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return;
  CSkinBitmap captured;
  if (!captured.Capture(dc, x, y, x + width, y + height)) return;

  // The capture has the same width and so the same stride, so one row size serves both.
  const std::size_t rowBytes = static_cast<std::size_t>(bitmap.stride()) * 3;
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* image = bitmap.bits() + rowBytes * static_cast<std::size_t>(row);
    std::uint8_t* background = captured.bits() + rowBytes * static_cast<std::size_t>(row);
    const std::uint8_t* alpha = mask.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    for (int column = 0; column < width; ++column) {
      const unsigned a = alpha[column];
      // Fully transparent pixels keep the captured background.
      if (a == 0) continue;
      for (int channel = 0; channel < 3; ++channel) {
        const std::size_t at = static_cast<std::size_t>(column) * 3 + static_cast<std::size_t>(channel);
        const unsigned source = 255u * image[at];
        const unsigned uncovered = (255u - a) * (255u - background[at]);
        // Result = (255 x image - (255 - a) x (255 - background)) >> 8, floored at 0. With a = 255
        // and image 200: 51000 >> 8 = 199; with a = 128, image 255 and background 0: (65025 -
        // 32385) >> 8 = 127.
        background[at] = source >= uncovered ? static_cast<std::uint8_t>((source - uncovered) >> 8) : 0;
      }
    }
  }
  captured.Draw(dc, x, y);
}
