// The used space of a mounted card, as its volume reports it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/files/Device.h"
#include "platform/files/DiskSpace.h"

namespace engine {

// Measures the volume mounted at a folder (the card's name); tests stand in their own.
using MeasureFolder = std::function<std::optional<platform::DiskSpace>(std::u16string_view folder)>;

// Measures with the device's own file system; the device must outlive the function.
MeasureFolder MeasureOnDevice(const platform::Device& device);

// The card's size less what its volume reports free, in the card's own 32-bit arithmetic.
inline std::uint32_t UsedBytes(std::uint32_t size, const platform::DiskSpace& space) {
  return size - static_cast<std::uint32_t>(space.totalFreeBytes);
}

}  // namespace engine
