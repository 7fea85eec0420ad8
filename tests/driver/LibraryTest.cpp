// cryptdisk.so as the device manager uses it: loaded by name, entry points found by prefix,
// unloaded when its last instance has ended.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/ui/messages/Broadcast.h"
#include "tests/driver/DriverTestSupport.h"

namespace {

using namespace driver_test;

// Counts this process's threads as the entries of /proc/self/task, which has one entry per thread
// on Linux. The test compares counts taken before loading, after loading and after unloading.
std::size_t ThreadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Builds the export's full name from the "DSK" prefix and the suffix, so "_Init" finds DSK_Init.
// An absent symbol gives a null pointer, which the callers check.
template <typename Function>
Function Resolve(void* library, const char* suffix) {
  const std::string name = std::string("DSK") + suffix;
  return reinterpret_cast<Function>(::dlsym(library, name.c_str()));
}

// Keeps the window system, whose threads belong to the process and not to the driver, out of
// the thread count; and sees the driver's announcement.
class RecordingBroadcast : public platform::Broadcast {
 public:
  // Keeps only the last message, which the test reads after the library has gone.
  void SendNotifyToAllWindows(std::uint32_t message, std::uintptr_t, std::intptr_t) override { last = message; }
  std::uint32_t last = 0;
};

TEST(CryptdiskLibrary, ServesACardThroughItsExportsAndUnloadsCleanly) {
  RecordingBroadcast broadcast;
  platform::ScopedBroadcast useRecorder(broadcast);
  // The library's folder comes from an environment variable; without it the test stops before
  // loading anything.
  const char* bin = std::getenv("VELNOR_BIN");
  ASSERT_NE(bin, nullptr);
  const std::string path = (std::filesystem::path(bin) / "cryptdisk.so").string();
  const std::size_t threadsBefore = ThreadCount();

  // RTLD_NOW resolves every symbol at load, and RTLD_LOCAL keeps them out of the global scope, so
  // the exports are reachable only through this handle.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  EXPECT_EQ(ThreadCount(), threadsBefore + 1) << "the idle thread starts with the library";

  const auto init = Resolve<cryptdisk::DSK_InitFunction>(library, "_Init");
  const auto deinit = Resolve<cryptdisk::DSK_DeinitFunction>(library, "_Deinit");
  const auto open = Resolve<cryptdisk::DSK_OpenFunction>(library, "_Open");
  const auto close = Resolve<cryptdisk::DSK_CloseFunction>(library, "_Close");
  const auto ioControl = Resolve<cryptdisk::DSK_IOControlFunction>(library, "_IOControl");
  ASSERT_TRUE(init && deinit && open && close && ioControl);
  for (const char* suffix : {"_Read", "_Write", "_Seek", "_PowerUp", "_PowerDown"}) {
    EXPECT_NE(Resolve<void*>(library, suffix), nullptr) << suffix;
  }
  // Nothing of the driver's insides is exported.
  EXPECT_EQ(::dlsym(library, "_ZN9cryptdisk9TheDriverEv"), nullptr);

  CardSettings settings;
  WriteRegistry(settings);
  // Init reads its settings from the key that WriteRegistry has just written and returns the new
  // instance's handle, zero on failure.
  const std::uintptr_t handle = init(std::u16string(kActiveKeyPath).c_str(), nullptr);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(open(handle, 0, 0), handle);
  std::vector<std::uint8_t> data = Pattern(1024, 60);
  std::vector<std::uint8_t> back(1024);
  for (std::uint32_t code : {cryptdisk::DISK_IOCTL_WRITE, cryptdisk::DISK_IOCTL_READ}) {
    // Writes data first and then reads into back, so the comparison below checks a round trip
    // through the card.
    std::vector<std::uint8_t>& buffer = code == cryptdisk::DISK_IOCTL_WRITE ? data : back;
    // The request is built in 16 zeroed pointer-sized words; the stated size is that of a request
    // with one buffer.
    std::vector<std::uintptr_t> storage(16);
    auto* request = reinterpret_cast<cryptdisk::SG_REQ*>(storage.data());
    *request = {2, 2, 1, 0, nullptr, {{buffer.data(), static_cast<std::uint32_t>(buffer.size())}}};
    EXPECT_TRUE(ioControl(handle, code, request,
                          static_cast<std::uint32_t>(cryptdisk::ScatterGatherRequestSize(1)), nullptr, 0,
                          nullptr));
  }
  EXPECT_EQ(back, data);
  EXPECT_TRUE(close(handle));
  EXPECT_TRUE(deinit(handle));

  // The card file is checked after deinit: the data area must hold the written bytes enciphered
  // with the default password's key string, starting 1024 bytes in.
  const std::vector<std::uint8_t> stored = StoredDataArea(settings.filePath);
  const std::vector<std::uint8_t> expected = Encipher(data, "K3y-0f-16-chars!");
  ASSERT_GE(stored.size(), 2048u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), stored.begin() + 1024));

  // dlclose returns 0 on success. RTLD_NOLOAD then finds the library only if it is still resident,
  // so null shows that nothing kept it loaded.
  EXPECT_EQ(::dlclose(library), 0);
  EXPECT_EQ(::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
  EXPECT_EQ(ThreadCount(), threadsBefore) << "the idle thread ends before the library goes";
  EXPECT_EQ(broadcast.last, 0x0219u) << "an ended instance announces WM_DEVICECHANGE";
}

}  // namespace
