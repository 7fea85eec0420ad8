// The skin configuration: "Default.inf" in the skin folder "interfaces\" of the installation
// folder, mapping the fixed key names to the skin's file names, and the paths built from it.
#pragma once

#include <string>
#include <string_view>

#include "skin/IniFile.h"

// The installation folder as the main program sees it, with its final backslash.
inline constexpr std::u16string_view kInstallationFolder = u"\\Program Files\\Velnor\\";
inline constexpr std::u16string_view kSkinFolder = u"interfaces\\";
inline constexpr std::u16string_view kSkinFileName = u"Default.inf";

class CSkinConfig : public CIniFile {
 public:
  // Reads the configuration at once. `installationFolder` ends with a backslash.
  explicit CSkinConfig(std::u16string_view installationFolder = kInstallationFolder,
                       const platform::Device& device = platform::ThisDevice());
  ~CSkinConfig() override;

  // Skin folder + the key's value; the skin folder itself for a missing key, which names no
  // file, so loading from it fails quietly.
  std::u16string SkinPath(std::u16string_view key);
  // The same with "_VGA" before the value's last full stop (or at its end) at screen scale 2;
  // a missing key gives skin folder + `fallback`, as it is.
  std::u16string ResolutionSkinPath(std::u16string_view key, std::u16string_view fallback);

  const std::u16string& skinFolder() const { return skinFolder_; }

 private:
  std::u16string skinFolder_;
};

// The high-resolution form of a skin file name: "_VGA" inserted before the last "." that is not
// the first character, or appended when there is none.
std::u16string HighResolutionName(std::u16string_view name);

// The process-wide skin configuration, read on first use.
CSkinConfig& ThisSkinConfig();
