/*
 * Turns each note into 16-bit samples at a fixed rate, then wraps them in a canonical 44-byte WAV
 * header (RIFF, a 16-byte "fmt " chunk, "data") and hands the whole buffer to ReplaceFile. Each
 * note's envelope and phase restart at zero, so notes join without carrying state from one to the
 * next.
 */
#include "tools/skinpack/SoundWriter.h"

#include "tools/skinpack/PackWriter.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

namespace skinpack {
namespace {

// Samples per second; kVolume scales the peak so the loudest sample stays well inside the 16-bit
// range.
constexpr int kRate = 22050;
constexpr double kVolume = 0.32;

// Little-endian, lowest byte first: 0x1234 written with 2 bytes gives 0x34, 0x12.
void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

void WriteTones(const std::filesystem::path& file, const std::vector<Note>& notes) {
  std::vector<std::int16_t> samples;
  for (const Note& note : notes) {
    // Truncates toward zero: 0.09 s gives 1984.5, so 1984 samples.
    const int count = static_cast<int>(note.seconds * kRate);
    for (int i = 0; i < count; ++i) {
      const double t = static_cast<double>(i) / kRate;
      // A 4 ms rise and an exponential fall: no clicks, and a plucked feel.
      const double envelope = std::min(1.0, t / 0.004) * std::exp(-t * 9.0) * std::min(1.0, (count - i) / 80.0);
      const double phase = 2 * std::numbers::pi * note.frequency * t;
      // A frequency of 0 gives silence for the rest's length. Dividing by 1.25 keeps the
      // fundamental plus the quarter-strength octave within ±1, so after kVolume and 32767 the
      // value fits an int16.
      const double value = note.frequency > 0 ? (std::sin(phase) + 0.25 * std::sin(2 * phase)) / 1.25 : 0;
      samples.push_back(static_cast<std::int16_t>(std::lround(value * envelope * kVolume * 32767)));
    }
  }
  // Two bytes per mono 16-bit sample.
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> wav;
  const auto tag = [&wav](const char* text) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<std::uint8_t>(text[i]));
  };
  tag("RIFF");
  // The RIFF size counts everything after these 8 bytes: the 36 bytes of header that follow plus
  // the samples.
  Put(wav, 36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  Put(wav, 16, 4);
  Put(wav, 1, 2);  // PCM
  Put(wav, 1, 2);  // mono
  Put(wav, kRate, 4);
  // Byte rate is rate × 2 for one 16-bit channel; then block align 2 and 16 bits per sample.
  Put(wav, kRate * 2, 4);
  Put(wav, 2, 2);
  Put(wav, 16, 2);
  tag("data");
  Put(wav, dataBytes, 4);
  // The cast keeps the two's-complement bits, so -1 is written as 0xFF 0xFF.
  for (const std::int16_t sample : samples) Put(wav, static_cast<std::uint16_t>(sample), 2);
  ReplaceFile(file, wav);
}

}  // namespace skinpack
