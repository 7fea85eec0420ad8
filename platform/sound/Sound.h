// Playing a sound file, in the PlaySoundW role. Sounds are WAV files on the device; one plays at
// a time, and a new one stops the one before it. A host without audio (no device, or
// SDL_AUDIODRIVER naming none that works) plays nothing and says nothing.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint32_t SND_SYNC = 0x0000;
inline constexpr std::uint32_t SND_ASYNC = 0x0001;
inline constexpr std::uint32_t SND_NODEFAULT = 0x0002;
inline constexpr std::uint32_t SND_FILENAME = 0x00020000;

// `sound`: a device path with SND_FILENAME (the only kind of sound here); null stops the sound
// that plays and lets go of the audio device. Without SND_ASYNC the call returns when the sound
// has played. True when the sound started; false for a missing, unreadable or non-WAV file, a
// sound that is not a file name, or no audio.
bool PlaySoundW(const char16_t* sound, void* module, std::uint32_t flags);

}  // namespace platform
