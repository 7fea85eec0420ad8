// The device: one host folder standing for one Pocket PC. It holds root/ (the device's "\"),
// registry.db and stores/ (storage card images). Device paths such as \A\B resolve under root/
// without regard to case, and never outside it; the one exception is "\Program Files\Velnor\",
// which is the install folder (InstallFolder()), so the product finds its skin and sounds there.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

class Device {
 public:
  // Uses the folder as it stands; creates root/ and stores/ when missing.
  explicit Device(std::filesystem::path folder);

  // VELNOR_DEVICE when set, else ~/.local/share/velnor.
  static std::filesystem::path DefaultFolder();

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path root() const { return folder_ / "root"; }
  std::filesystem::path registryDatabase() const { return folder_ / "registry.db"; }
  std::filesystem::path stores() const { return folder_ / "stores"; }

  // A private folder on tmpfs for this device's volatile state (the volatile registry, the
  // device host's socket): the user's runtime folder, mode 0700. Created on first use; throws
  // std::runtime_error when no safe folder can be had.
  std::filesystem::path runtimeFolder() const;

  // The host path of a device path, or nothing when the path is refused: a component of
  // "." or "..", a character below U+0020 or one of / : * ? " < > |, or an existing
  // component that is a symbolic link. Existing components resolve without regard to case;
  // the first missing one and all after it are taken as written (for creation).
  std::optional<std::filesystem::path> Resolve(std::u16string_view devicePath) const;

  // The FindFirstFileW test: the device path names an existing file or folder.
  bool Exists(std::u16string_view devicePath) const;

 private:
  std::filesystem::path folder_;
};

// The process-wide device, made from the environment on first use.
Device& ThisDevice();

}  // namespace platform
