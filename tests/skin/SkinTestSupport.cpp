/*
 * Builds test fixtures as bytes and writes them to disk. WriteFile puts bytes at a path and
 * creates any missing folders first. IndexBytes packs index records into a flat table. Gzip wraps
 * bytes in a gzip stream using zlib. EncodePng has libpng encode raw rows into a PNG held in
 * memory. No function keeps state between calls.
 */
#include "tests/skin/SkinTestSupport.h"

#include <png.h>
#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace skin_test {

// The unnamed ofstream is flushed and closed at the end of the full expression, so the file is
// complete once this returns.
void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Each entry becomes 12 bytes: number, offset and size, each least significant byte first. For
// example, {1, 0x10, 2} gives 01 00 00 00 10 00 00 00 02 00 00 00. Entries keep their order, and
// an empty list gives no bytes.
std::vector<std::uint8_t> IndexBytes(const std::vector<IndexEntry>& entries) {
  std::vector<std::uint8_t> bytes;
  for (const IndexEntry& entry : entries) {
    for (const std::uint32_t field : {entry.number, entry.offset, entry.size}) {
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(field >> shift));
    }
  }
  return bytes;
}

std::vector<std::uint8_t> Gzip(const std::vector<std::uint8_t>& bytes) {
  z_stream stream{};
  // A window size of 15 + 16 makes zlib write a gzip header and trailer instead of a zlib one.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // The buffer is sized from deflateBound plus slack, so one Z_FINISH call is expected to hold the
  // whole stream. If it does not, the result is not Z_STREAM_END and the call throws.
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  // The buffer is cut to the bytes actually written, and the stream is ended before any throw so
  // zlib's state is released either way.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

namespace {

// libpng's write callback. It appends each chunk to the vector that png_set_write_fn registered as
// the io pointer.
void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Output goes to memory, so there is nothing to flush.
void Flush(png_structp) {}

}  // namespace

std::vector<std::uint8_t> EncodePng(int width, int height, int colourType, int bitDepth,
                                    const std::vector<std::uint8_t>& samples, double gamma) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by long-jumping here. The structs are freed, and the error becomes an
  // exception.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png write");
  }
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Palette images get a fixed four-entry palette, so palette samples should only use indexes 0 to
  // 3.
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    png_set_PLTE(png, info, palette, 4);
  }
  // A gAMA chunk is written only for a positive gamma. The default of 0 leaves it out.
  if (gamma > 0) png_set_gAMA(png, info, gamma);
  png_write_info(png, info);
  // The row length is taken as an even share of the samples. For example, an 8-bit RGB image 3
  // wide and 2 high needs 18 samples, which gives 9 bytes a row.
  const std::size_t rowBytes = samples.size() / static_cast<std::size_t>(height);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, samples.data() + rowBytes * static_cast<std::size_t>(y));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace skin_test
