// The sound each kind of message plays: the sound table "Sound\Sound.inf" of the installation
// folder maps "success", "error" and "warning" to sound files in "Sound\".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/Device.h"
#include "skin/SkinConfig.h"

// The table's key for a message box type: information (0x40) and warning (0x30) play
// "warning", error (0x10) "error", anything else "success".
std::u16string_view SoundKeyFor(std::uint32_t messageBoxType);

// Installation folder + "Sound\" + the table's value; the folder itself, which plays nothing,
// when the table or the key is missing.
std::u16string SoundFileFor(std::uint32_t messageBoxType, std::u16string_view installationFolder = kInstallationFolder,
                            const platform::Device& device = platform::ThisDevice());
