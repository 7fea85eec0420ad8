/*
 * Turns a card's size or used byte count into a text in KB, MB or GB. The creation and header
 * variants pick the unit with whole-number shifts, while the mounted variants compare the raw byte
 * count and divide as doubles.
 */
#include "engine/DisplayTexts.h"

#include "platform/core/Format.h"

namespace engine {
namespace {

constexpr std::uint32_t kOneGigabyte = 1073741824;

// The "%5.1f" width pads short numbers with leading blanks, which TrimLeft strips.
std::u16string Kilobytes(double value) { return platform::TrimLeft(platform::Format(u"%5.1f KB", value)); }
std::u16string Megabytes(double value) { return platform::TrimLeft(platform::Format(u"%5.1f MB", value)); }
std::u16string Gigabytes(double value) { return platform::TrimLeft(platform::Format(u"%5.1f GB", value)); }

}  // namespace

std::u16string CreationSizeText(std::uint32_t size, std::u16string_view unit) {
  // Example: a size of 3145728 shifts right by 20 to 3, giving "3.0 MB".
  if (unit == u"MB") return platform::Format(u"%d.0 %s", size >> 20, u"MB");
  if (unit == u"GB") return platform::Format(u"%d.0 %s", size >> 30, u"GB");
  return {};
}

std::u16string CreationUsedText() { return u"0.0 KB"; }

std::u16string HeaderSizeText(std::uint32_t size) {
  // Example: 1073741824 shifts to 1024 MB, so it reads "1.0 GB" here.
  if ((size >> 20) >= 1024) return Gigabytes(size >> 30);
  return Megabytes(size >> 20);
}

std::u16string HeaderUsedText(std::uint32_t used) {
  if ((used >> 20) >= 1024) return Gigabytes(used >> 30);
  // Example: 500000 bytes is 0 MB, so it shows 500000 >> 10 = 488 as "488.0 KB".
  if ((used >> 20) == 0) return Kilobytes(used >> 10);
  return Megabytes(used >> 20);
}

std::u16string MountedSizeText(std::uint32_t size) {
  if (size > kOneGigabyte) return Gigabytes(size >> 30);
  return Megabytes(size >> 20);
}

std::u16string MountedUsedText(std::uint32_t used) {
  const double u = used;
  // 0.0009765625 is 1/1024. Example: 1572864 bytes falls to the MB branch as "1.5 MB".
  if (u < 1048576.0) return Kilobytes(u * 0.0009765625);
  if (u > 1073741824.0) return Gigabytes(u * (1.0 / 1073741824.0));
  return Megabytes(u * (1.0 / 1048576.0));
}

}  // namespace engine
