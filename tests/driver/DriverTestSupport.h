// Helpers for the driver tests: a private device for the test process, mounting a card the
// way the main program does (driver key, active key, DSK_Init), scatter/gather requests, and
// the card file as it lies on the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/StreamInterface.h"

namespace driver_test {

using cryptdisk::SG_REQ;

inline constexpr std::u16string_view kActiveKeyPath = u"Drivers\\Active\\42";
inline constexpr std::size_t kHeaderBytes = 1024;

// What the main program writes before it activates the driver. Unset optionals are not written.
struct CardSettings {
  std::u16string filePath = u"\\Velnor\\Data\\Card.nbl";
  std::optional<std::uint32_t> size = 64 * 1024;
  std::optional<std::u16string> password = u"K3y-0f-16-chars!";
  std::optional<std::u16string> folder = u"Card";
  std::optional<std::u16string> dismount;
  std::optional<std::uint32_t> sectorSize;
  std::optional<std::uint32_t> timeout;
  std::optional<std::u16string> profile;
};

// Replaces the driver key and the active key with these settings.
void WriteRegistry(const CardSettings& settings);

// A card mounted through DSK_Init, ended through DSK_Deinit unless the test did so itself.
class MountedCard {
 public:
  explicit MountedCard(const CardSettings& settings = {});
  ~MountedCard();
  MountedCard(const MountedCard&) = delete;
  MountedCard& operator=(const MountedCard&) = delete;

  std::uintptr_t handle() const { return handle_; }
  explicit operator bool() const { return handle_ != 0; }
  void Deinit();

 private:
  std::uintptr_t handle_;
};

// A scatter/gather request record with its entries, sized exactly for them.
class ScatterGather {
 public:
  ScatterGather(std::uint32_t startSector, std::uint32_t sectorCount,
                const std::vector<std::span<std::uint8_t>>& buffers);

  SG_REQ& request() { return *reinterpret_cast<cryptdisk::SG_REQ*>(storage_.data()); }
  void* data() { return storage_.data(); }
  std::uint32_t size() const { return size_; }
  void SetEntry(std::uint32_t index, std::uint8_t* buffer, std::uint32_t length);

 private:
  std::vector<std::uintptr_t> storage_;
  std::uint32_t size_;
};

// DSK_IOControl with the request: code DISK_IOCTL_READ or DISK_IOCTL_WRITE (or another).
bool Send(std::uintptr_t handle, std::uint32_t code, ScatterGather& request);
// One buffer at a sector.
bool ReadSectors(std::uintptr_t handle, std::uint32_t sector, std::span<std::uint8_t> buffer);
bool WriteSectors(std::uintptr_t handle, std::uint32_t sector, std::span<std::uint8_t> buffer);

cryptdisk::DISK_INFO GetInfo(std::uintptr_t handle);

std::filesystem::path HostPath(std::u16string_view devicePath);
std::vector<std::uint8_t> ReadHostFile(const std::filesystem::path& path);
// The card file's data area as stored: the bytes from offset 1024 on.
std::vector<std::uint8_t> StoredDataArea(std::u16string_view devicePath);

std::vector<std::uint8_t> Pattern(std::size_t length, std::uint32_t seed);
std::vector<std::uint8_t> Encipher(std::vector<std::uint8_t> plaintext, std::string_view keyString);

}  // namespace driver_test
