/*
 * Wraps the key=value file of the skin folder and turns its values into full paths under that
 * folder, adding the high-resolution suffix at screen scale 2.
 */
#include "skin/SkinConfig.h"

#include "skin/ScreenDetection.h"

CSkinConfig::CSkinConfig(std::u16string_view installationFolder, const platform::Device& device)
    : CIniFile(std::u16string(installationFolder) + std::u16string(kSkinFolder) + std::u16string(kSkinFileName),
               device),
      skinFolder_(std::u16string(installationFolder) + std::u16string(kSkinFolder)) {
  Open();
}

CSkinConfig::~CSkinConfig() = default;

std::u16string CSkinConfig::SkinPath(std::u16string_view key) { return skinFolder_ + Lookup(key); }

std::u16string CSkinConfig::ResolutionSkinPath(std::u16string_view key, std::u16string_view fallback) {
  const std::u16string value = Lookup(key);
  if (value.empty()) return skinFolder_ + std::u16string(fallback);
  // At scale 2 "bar.png" becomes "bar_VGA.png".
  return skinFolder_ + (ScreenScale() == 2 ? HighResolutionName(value) : value);
}

std::u16string HighResolutionName(std::u16string_view name) {
  std::u16string result(name);
  const std::size_t dot = result.rfind(u'.');
  // ".hidden" gives ".hidden_VGA"; "a.b.png" gives "a.b_VGA.png".
  if (dot == std::u16string::npos || dot == 0) return result + u"_VGA";
  result.insert(dot, u"_VGA");
  return result;
}

CSkinConfig& ThisSkinConfig() {
  // Built on the first call with the default installation folder and device.
  static CSkinConfig config;
  return config;
}
