/*
 * Tests how message-box types map to sound cues, and how the platform plays sounds. The cue tests
 * build a Sound.inf table under an install folder on a temporary device. They check the key chosen
 * from the icon bits and the file path that SoundFileFor joins from the table. The Playback
 * fixture points the VELNOR_DEVICE and VELNOR_BIN variables at a temporary folder and writes one
 * valid WAV and one broken WAV there. Each test then picks an SDL audio driver through
 * SDL_AUDIODRIVER before calling PlaySoundW. TearDown stops playback and restores the environment,
 * so later tests start clean.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/sound/Sound.h"
#include "skin/SoundCues.h"
#include "tests/skin/SkinTestSupport.h"
#include "tests/support/TempDevice.h"

namespace {

using skin_test::WriteFile;
using testing_support::TempDevice;

// 0x30 and 0x40 both give warning, and 0x10 and 0x15 both give error. So the low bits in 0x15 do
// not change the key.
TEST(SoundCues, KeyFollowsTheIconBits) {
  EXPECT_EQ(SoundKeyFor(0x40), u"warning");
  EXPECT_EQ(SoundKeyFor(0x30), u"warning");
  EXPECT_EQ(SoundKeyFor(0x10), u"error");
  EXPECT_EQ(SoundKeyFor(0x15), u"error");
  EXPECT_EQ(SoundKeyFor(0x20), u"success");
  EXPECT_EQ(SoundKeyFor(0x04), u"success");
  EXPECT_EQ(SoundKeyFor(0x40010), u"error");  // bits above the icon's play no part
}

TEST(SoundCues, PathsComeFromTheSoundTable) {
  TempDevice temp;
  // The first line has spaces around '='. Each path is the install folder, then "Sound\", then the
  // name from the table.
  WriteFile(temp.root() / "Inst" / "Sound" / "Sound.inf", "success = ok.wav\nerror=bad.wav\nwarning=careful.wav\n");
  EXPECT_EQ(SoundFileFor(0x40, u"\\Inst\\", temp.device()), u"\\Inst\\Sound\\careful.wav");
  EXPECT_EQ(SoundFileFor(0x20, u"\\Inst\\", temp.device()), u"\\Inst\\Sound\\ok.wav");
  EXPECT_EQ(SoundFileFor(0x10, u"\\Inst\\", temp.device()), u"\\Inst\\Sound\\bad.wav");
}

// With no table at all, and with a table that has no entry for the cue (0x30 wants warning), the
// result is the bare Sound folder.
TEST(SoundCues, WithoutATableEveryPathIsTheFolder) {
  TempDevice temp;
  EXPECT_EQ(SoundFileFor(0x10, u"\\Inst\\", temp.device()), u"\\Inst\\Sound\\");
  std::filesystem::create_directories(temp.root() / "Inst" / "Sound");
  WriteFile(temp.root() / "Inst" / "Sound" / "Sound.inf", "error=bad.wav\n");
  EXPECT_EQ(SoundFileFor(0x30, u"\\Inst\\", temp.device()), u"\\Inst\\Sound\\");
}

// A mono 16-bit PCM WAV of `samples` silent samples.
std::vector<std::uint8_t> Wav(std::uint32_t samples) {
  // The header is the standard 44-byte PCM header: a 16-byte fmt chunk, format 1, one channel,
  // 22050 Hz, 44100 bytes a second, 2-byte frames and 16 bits. The RIFF size counts "WAVE", the
  // fmt chunk, the data header and the data. For example, 2205 samples give 4410 data bytes and a
  // RIFF size of 4446.
  std::vector<std::uint8_t> bytes;
  const auto put32 = [&](std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) bytes.push_back(static_cast<std::uint8_t>(v >> s));
  };
  const auto put16 = [&](std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const auto tag = [&](std::string_view t) {
    for (char c : t) bytes.push_back(static_cast<std::uint8_t>(c));
  };
  tag("RIFF");
  put32(36 + samples * 2);
  tag("WAVE");
  tag("fmt ");
  put32(16);
  put16(1);
  put16(1);
  put32(22050);
  put32(44100);
  put16(2);
  put16(16);
  tag("data");
  put32(samples * 2);
  bytes.resize(bytes.size() + samples * 2, 0);
  return bytes;
}

// Sounds play from the process's device; the files lie in a temporary install folder, which
// the device sees as "\Program Files\Velnor\".
class Playback : public ::testing::Test {
 protected:
  // Any earlier VELNOR_BIN is remembered so TearDown can set it back.
  void SetUp() override {
    if (const char* bin = std::getenv("VELNOR_BIN")) previousBin_ = bin;
    ::setenv("VELNOR_DEVICE", temp_.folder().c_str(), 1);
    const std::filesystem::path install = temp_.folder() / "bin";
    ::setenv("VELNOR_BIN", install.c_str(), 1);
    // 2205 samples at 22050 Hz is a tenth of a second, so the blocking play in the first test ends
    // quickly.
    WriteFile(install / "Sound" / "beep.wav", Wav(2205));
    // It has the RIFF and WAVE tags but only filler where sizes and chunks belong.
    WriteFile(install / "Sound" / "broken.wav", std::string_view("RIFF....WAVEnothing"));
  }
  void TearDown() override {
    // A null name, the Win32 way to stop a sound, is sent before the environment is restored, so
    // an asynchronous play from the test does not run on.
    platform::PlaySoundW(nullptr, nullptr, 0);
    ::unsetenv("SDL_AUDIODRIVER");
    ::setenv("VELNOR_BIN", previousBin_.c_str(), 1);
  }
  // Builds the name as the device sees it, inside the install folder's Sound subfolder.
  static std::u16string Path(std::u16string_view name) {
    return u"\\Program Files\\Velnor\\Sound\\" + std::u16string(name);
  }
  TempDevice temp_;
  std::string previousBin_;
  // Names the Sound folder itself, which is what SoundFileFor returns when the table has no entry.
  const std::u16string device_ = u"\\Program Files\\Velnor\\Sound\\";
};

// The dummy driver accepts output without real hardware, so both calls are expected to succeed.
// The first returns while the sound plays, and the second waits for it to end.
TEST_F(Playback, PlaysAWavOnTheDummyDevice) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_TRUE(platform::PlaySoundW(Path(u"beep.wav").c_str(), nullptr, platform::SND_FILENAME | platform::SND_ASYNC));
  // Waiting for the end also works, and a new sound replaces the one before.
  EXPECT_TRUE(platform::PlaySoundW(Path(u"beep.wav").c_str(), nullptr, platform::SND_FILENAME));
}

// The play runs in a forked child, so the SIGTERM ends only that child. If the child ever reaches
// _exit, the signal was caught somewhere. Its exit code, 0 if the play succeeded and 2 if not, is
// then shown in the failure message.
TEST_F(Playback, AProgramThatPlayedASoundStillEndsOnSigterm) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool played =
        platform::PlaySoundW(Path(u"beep.wav").c_str(), nullptr, platform::SND_FILENAME | platform::SND_ASYNC);
    ::raise(SIGTERM);
    ::_exit(played ? 0 : 2);  // reached only when the signal was caught
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// The cases are: a missing file, a file with a bad header, a folder name, and a valid file named
// without SND_FILENAME, which is therefore not looked up as a file.
TEST_F(Playback, NothingPlaysForMissingOrBadFiles) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::uint32_t flags = platform::SND_FILENAME | platform::SND_ASYNC;
  EXPECT_FALSE(platform::PlaySoundW(Path(u"missing.wav").c_str(), nullptr, flags));
  EXPECT_FALSE(platform::PlaySoundW(Path(u"broken.wav").c_str(), nullptr, flags));
  EXPECT_FALSE(platform::PlaySoundW(device_.c_str(), nullptr, flags));  // a folder, as a missing table gives
  EXPECT_FALSE(platform::PlaySoundW(Path(u"beep.wav").c_str(), nullptr, platform::SND_ASYNC));
}

// An unknown driver name means audio cannot open, and playing reports failure instead of throwing.
TEST_F(Playback, WithoutAudioItIsSilent) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(platform::PlaySoundW(Path(u"beep.wav").c_str(), nullptr, platform::SND_FILENAME | platform::SND_ASYNC));
}

}  // namespace
