// The test process's private device, the registry values of a mount, and the card file on the host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "driver/Cast128.h"
#include "platform/core/Win32Errors.h"
#include "platform/files/Device.h"
#include "platform/registry/Registry.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/support/TempDevice.h"

namespace driver_test {
namespace {

using platform::RegistryKey;
using platform::RootKey;

// ThisDevice() and ThisRegistry() are made once per process from VELNOR_DEVICE, so each test
// process points it at a device of its own before the first platform call.
class PrivateDeviceEnvironment : public ::testing::Environment {
 public:
  // Runs once before any test in this process, so VELNOR_DEVICE is set before the first
  // ThisDevice() or ThisRegistry() call inside a test; the 1 passed to setenv overwrites any value
  // inherited from the environment.
  void SetUp() override {
    device_ = std::make_unique<testing_support::TempDevice>();
    ::setenv("VELNOR_DEVICE", device_->folder().c_str(), 1);
  }
  void TearDown() override { device_.reset(); }

 private:
  std::unique_ptr<testing_support::TempDevice> device_;
};

// Registered during static initialisation so it exists before tests run; gtest takes ownership of
// the new environment, and the pointer is kept only for this side effect.
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new PrivateDeviceEnvironment);

// ASSERT_EQ here returns from Check alone, not from its caller, so WriteRegistry keeps going after
// a failed call while the test is still marked failed.
void Check(std::uint32_t result) { ASSERT_EQ(result, platform::ERROR_SUCCESS); }

}  // namespace

// The driver key is deleted first so values from an earlier test cannot survive; its result is
// ignored because the key may not exist yet. Unset optionals leave their value absent rather than
// empty, and an empty filePath omits FilePath. The active key's Key value names the driver key.
void WriteRegistry(const CardSettings& settings) {
  std::filesystem::create_directories(HostPath(u"\\Velnor\\Data"));
  platform::Registry& registry = platform::ThisRegistry();
  registry.DeleteKey(RootKey::LocalMachine, u"Drivers\\Builtin\\QuarnelSD");
  RegistryKey key;
  Check(registry.CreateKey(RootKey::LocalMachine, u"Drivers\\Builtin\\QuarnelSD", key));
  if (!settings.filePath.empty()) Check(key.SetString(u"FilePath", settings.filePath));
  if (settings.size) Check(key.SetDword(u"Size", *settings.size));
  if (settings.password) Check(key.SetString(u"Password", *settings.password));
  if (settings.folder) Check(key.SetString(u"Folder", *settings.folder));
  if (settings.dismount) Check(key.SetString(u"Dismount", *settings.dismount));
  if (settings.sectorSize) Check(key.SetDword(u"SectorSize", *settings.sectorSize));
  if (settings.timeout) Check(key.SetDword(u"Timeout", *settings.timeout));
  if (settings.profile) Check(key.SetString(u"Profile", *settings.profile));

  RegistryKey active;
  Check(registry.CreateKey(RootKey::LocalMachine, kActiveKeyPath, active));
  Check(active.SetString(u"Key", u"Drivers\\Builtin\\QuarnelSD"));
}

// Yields an empty path when the device cannot resolve devicePath.
std::filesystem::path HostPath(std::u16string_view devicePath) {
  return platform::ThisDevice().Resolve(devicePath).value_or(std::filesystem::path());
}

// A missing or unreadable file gives an empty vector, because the stream fails before yielding any
// byte.
std::vector<std::uint8_t> ReadHostFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Files of up to 1024 bytes give an empty vector, whether they are shorter than the header or
// exactly that long.
std::vector<std::uint8_t> StoredDataArea(std::u16string_view devicePath) {
  std::vector<std::uint8_t> bytes = ReadHostFile(HostPath(devicePath));
  if (bytes.size() < kHeaderBytes) return {};
  return {bytes.begin() + kHeaderBytes, bytes.end()};
}

// Same seed, same bytes: each byte is the low 8 bits of one mt19937 output.
std::vector<std::uint8_t> Pattern(std::size_t length, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(length);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// plaintext is taken by value, enciphered in place over its whole length and returned.
std::vector<std::uint8_t> Encipher(std::vector<std::uint8_t> plaintext, std::string_view keyString) {
  cryptdisk::EncryptBlocks(plaintext.data(), plaintext.size(), keyString);
  return plaintext;
}

}  // namespace driver_test
