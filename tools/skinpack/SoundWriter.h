// The skin's sounds, synthesised: short tones written as 16-bit mono PCM WAV files.
#pragma once

#include <filesystem>
#include <vector>

namespace skinpack {

struct Note {
  double frequency;  // Hz; 0 is a rest
  double seconds;
};

// Soft-edged notes one after another, with a touch of the octave above for a bell-like tone.
// Throws std::runtime_error when the file cannot be written.
void WriteTones(const std::filesystem::path& file, const std::vector<Note>& notes);

}  // namespace skinpack
