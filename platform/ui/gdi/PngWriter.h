// Pictures of surfaces as PNG files, for screenshots and tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/ui/gdi/Bitmap.h"

namespace platform {

// An 8-bit RGB PNG of the surface; false (and no file left behind) when it cannot be written.
bool SavePng(const Surface& surface, const std::filesystem::path& file);
bool SavePng(const HBITMAP& bitmap, const std::filesystem::path& file);
// The same PNG in memory; empty on failure.
std::vector<std::uint8_t> EncodePng(const Surface& surface);

}  // namespace platform
