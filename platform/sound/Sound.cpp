#include "platform/sound/Sound.h"

#include <SDL.h>

#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/files/File.h"

namespace platform {
namespace {

// A skin's cue is a second or two; anything far larger is not one.
constexpr std::uint64_t kLargestSoundFile = 16u << 20;

std::optional<std::vector<std::uint8_t>> ReadSoundFile(std::u16string_view path) {
  std::optional<File> file = File::Open(ThisDevice(), path, "rb");
  if (!file) return std::nullopt;
  const std::optional<std::uint64_t> size = file->Size();
  if (!size || *size == 0 || *size > kLargestSoundFile) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
  if (file->Read(std::as_writable_bytes(std::span(bytes))) != bytes.size()) return std::nullopt;
  return bytes;
}

// The decoded samples of a WAV file, freed by SDL's own allocator.
class WavSamples {
 public:
  explicit WavSamples(const std::vector<std::uint8_t>& file) {
    SDL_RWops* stream = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    if (stream != nullptr && SDL_LoadWAV_RW(stream, 1, &spec_, &samples_, &length_) == nullptr) {
      samples_ = nullptr;
      length_ = 0;
    }
  }
  ~WavSamples() { SDL_FreeWAV(samples_); }
  WavSamples(const WavSamples&) = delete;
  WavSamples& operator=(const WavSamples&) = delete;

  bool valid() const { return samples_ != nullptr && length_ > 0; }
  const SDL_AudioSpec& spec() const { return spec_; }
  const std::uint8_t* samples() const { return samples_; }
  std::uint32_t length() const { return length_; }

 private:
  SDL_AudioSpec spec_{};
  std::uint8_t* samples_ = nullptr;
  std::uint32_t length_ = 0;
};

// The process's one player: the audio subsystem while in use and the device of the sound that
// plays. The audio subsystem is started on the first sound, so a program that never plays one
// never touches the host's audio.
class Player {
 public:
  ~Player() { Stop(); }

  bool Play(const WavSamples& wav, bool wait) {
    std::unique_lock lock(mutex_);
    CloseDevice();
    if (!started_) {
      // SIGINT and SIGTERM keep ending the program as they would without sound.
      SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
      started_ = true;
    }
    SDL_AudioSpec wanted = wav.spec();
    wanted.callback = nullptr;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) return false;
    if (SDL_QueueAudio(device_, wav.samples(), wav.length()) != 0) {
      CloseDevice();
      return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    if (wait) {
      while (SDL_GetQueuedAudioSize(device_) > 0) Sleep(10);
    }
    return true;
  }

  void Stop() {
    std::unique_lock lock(mutex_);
    CloseDevice();
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    started_ = false;
  }

 private:
  // Requires mutex_.
  void CloseDevice() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

  std::mutex mutex_;
  bool started_ = false;           // guarded by mutex_
  SDL_AudioDeviceID device_ = 0;   // guarded by mutex_
};

Player& ThePlayer() {
  static Player player;
  return player;
}

}  // namespace

bool PlaySoundW(const char16_t* sound, void* /*module*/, std::uint32_t flags) {
  if (sound == nullptr) {
    ThePlayer().Stop();
    return true;
  }
  if ((flags & SND_FILENAME) == 0) return false;
  const std::optional<std::vector<std::uint8_t>> file = ReadSoundFile(sound);
  if (!file) return false;
  const WavSamples wav(*file);
  if (!wav.valid()) return false;
  return ThePlayer().Play(wav, (flags & SND_ASYNC) == 0);
}

}  // namespace platform
