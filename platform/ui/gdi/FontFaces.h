// Where the faces the product names live on this host. No font configuration service is asked:
// the faces come from known Debian packages (fonts-wine, fonts-dejavu-core) at known paths.
//
// "Tahoma" and "System" have metric-compatible faces in fonts-wine. Any other name, "Aria"
// among them, gets what the device's font mapper gives a name it lacks: its default sans face,
// Tahoma. DejaVu Sans stands in when the preferred files are missing.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace platform {

struct FaceFile {
  std::filesystem::path path;
  bool bold = false;  // the design itself is bold; otherwise bold is synthesised
  // Bold metrics but regular-weight outlines, as fonts-wine's Tahoma Bold has: its strokes are
  // thickened when drawn.
  bool thinStrokes = false;
};

// Candidate files for a face name (compared without regard to case) and weight, closest match
// first, the fallback face last. Files may be missing; the caller tries them in order.
std::vector<FaceFile> FaceFilesFor(std::u16string_view faceName, bool bold);

}  // namespace platform
