/*
 * Serialises the registered pictures into two data files, each paired with an index file: the
 * images as PNGs of their colours over white, and the masks as raw coverage bytes in one
 * gzip-compressed stream. Both index files hold three little-endian 32-bit words per entry, in
 * entries_ order: the entry's number, its offset into the data and its length. Every file is
 * written under a .new name and then renamed over the target, and each data file is replaced
 * before its index.
 */
#include "tools/skinpack/PackWriter.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

#include "platform/ui/gdi/Gdi.h"

namespace skinpack {
namespace {

void PutLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Lowest byte first: 0x01020304 becomes 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::vector<std::uint8_t> EncodeOverWhite(const Canvas& picture) {
  // The surface's rows run top-down, matching the row order RgbOverWhite produces.
  platform::HBITMAP bitmap = platform::Bitmap::Create(picture.width(), picture.height(), platform::Surface::Rows::TopDown);
  if (bitmap == nullptr) throw std::runtime_error("no memory for a picture");
  const std::vector<std::uint8_t> rgb = picture.RgbOverWhite();
  const platform::Surface& surface = bitmap->surface();
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      // Three bytes per pixel, row after row: pixel (2, 1) of a 10-wide picture starts at byte 36.
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width()) +
                              static_cast<std::size_t>(x)) * 3;
      surface.SetPixel(x, y, platform::RGB(rgb[at], rgb[at + 1], rgb[at + 2]));
    }
  }
  std::vector<std::uint8_t> png = platform::EncodePng(surface);
  if (png.empty()) throw std::runtime_error("PNG encoding failed");
  return png;
}

}  // namespace

void ReplaceFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::path temporary = path;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed write shows up in the flush result and throws. The stream closes when this block
    // ends, so the file is shut before the rename.
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  // Moves the finished file over path.
  std::filesystem::rename(temporary, path);
}

void PackWriter::WriteImages(const std::filesystem::path& data, const std::filesystem::path& index) const {
  std::vector<std::uint8_t> images;
  std::vector<std::uint8_t> entries;
  for (const Entry& entry : entries_) {
    const std::vector<std::uint8_t> png = EncodeOverWhite(*entry.picture);
    PutLittleEndian32(entries, entry.number);
    // The offset is the data's size before this PNG is appended: a first PNG of 100 bytes gets
    // offset 0, and the next gets offset 100.
    PutLittleEndian32(entries, static_cast<std::uint32_t>(images.size()));
    PutLittleEndian32(entries, static_cast<std::uint32_t>(png.size()));
    images.insert(images.end(), png.begin(), png.end());
  }
  ReplaceFile(data, images);
  ReplaceFile(index, entries);
}

void PackWriter::WriteMasks(const std::filesystem::path& data, const std::filesystem::path& index) const {
  std::vector<std::uint8_t> masks;
  std::vector<std::uint8_t> entries;
  for (const Entry& entry : entries_) {
    const int width = entry.picture->width();
    const int height = entry.picture->height();
    const std::vector<std::uint8_t> coverage = entry.picture->Coverage();
    const std::size_t offset = masks.size();
    // The leading field is never read; it carries the mask's width for anyone looking.
    PutLittleEndian32(masks, static_cast<std::uint32_t>(width));
    // Rows go out bottom row first, the reverse of Coverage's top-down order.
    for (int y = height - 1; y >= 0; --y) {
      const auto row = coverage.begin() + static_cast<std::ptrdiff_t>(y) * width;
      masks.insert(masks.end(), row, row + width);
    }
    PutLittleEndian32(entries, entry.number);
    PutLittleEndian32(entries, static_cast<std::uint32_t>(offset));
    // Each length is the 4-byte width field plus width times height, so a 24 by 24 mask takes 580
    // bytes; offsets and lengths count the uncompressed stream.
    PutLittleEndian32(entries, static_cast<std::uint32_t>(masks.size() - offset));
  }
  std::filesystem::path temporary = data;
  temporary += ".new";
  // The whole mask buffer is compressed as one stream at level 9.
  gzFile gz = ::gzopen(temporary.c_str(), "wb9");
  if (gz == nullptr) throw std::runtime_error("cannot write " + temporary.string());
  // An empty buffer counts as written and skips gzwrite.
  const bool written = masks.empty() || ::gzwrite(gz, masks.data(), static_cast<unsigned>(masks.size())) ==
                                            static_cast<int>(masks.size());
  // gzclose flushes the compressed tail, so its result is checked along with the write before the
  // rename.
  if (::gzclose(gz) != Z_OK || !written) throw std::runtime_error("cannot write " + temporary.string());
  std::filesystem::rename(temporary, data);
  ReplaceFile(index, entries);
}

}  // namespace skinpack
