/*
 * Builds a measurer that asks the device for free space at the folder, prefixed with a backslash.
 */
#include "engine/CardUsage.h"

#include <string>

namespace engine {

MeasureFolder MeasureOnDevice(const platform::Device& device) {
  return [&device](std::u16string_view folder) {
    return platform::GetDiskFreeSpaceEx(device, u"\\" + std::u16string(folder));
  };
}

}  // namespace engine
