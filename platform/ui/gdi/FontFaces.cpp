#include "platform/ui/gdi/FontFaces.h"


#include "platform/core/Text.h"

namespace platform {
namespace {

const std::filesystem::path kWineFonts = "/usr/share/wine/fonts";
const std::filesystem::path kDejaVuFonts = "/usr/share/fonts/truetype/dejavu";

struct Family {
  std::vector<FaceFile> regular;
  std::vector<FaceFile> bold;
};

const Family& Tahoma() {
  static const Family family{
      {{kWineFonts / "tahoma.ttf", false}},
      {{kWineFonts / "tahomabd.ttf", true, true}},
  };
  return family;
}

// The System face is a bold design at two sizes; it serves both weights.
const Family& System() {
  static const Family family{
      {{kWineFonts / "system.ttf", true}},
      {{kWineFonts / "system.ttf", true}},
  };
  return family;
}

const Family& DejaVuSans() {
  static const Family family{
      {{kDejaVuFonts / "DejaVuSans.ttf", false}},
      {{kDejaVuFonts / "DejaVuSans-Bold.ttf", true}},
  };
  return family;
}

// A bold request takes the bold design first and the regular one (emboldened) after it.
void Append(std::vector<FaceFile>& files, const Family& family, bool bold) {
  if (bold) files.insert(files.end(), family.bold.begin(), family.bold.end());
  files.insert(files.end(), family.regular.begin(), family.regular.end());
}

}  // namespace

std::vector<FaceFile> FaceFilesFor(std::u16string_view faceName, bool bold) {
  std::vector<FaceFile> files;
  if (EqualsNoCase(faceName, u"System")) Append(files, System(), bold);
  Append(files, Tahoma(), bold);
  Append(files, DejaVuSans(), bold);
  return files;
}

}  // namespace platform
