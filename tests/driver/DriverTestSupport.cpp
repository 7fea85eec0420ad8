// Calling the driver's entry points: mounted cards and scatter/gather requests.
#include "tests/driver/DriverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace driver_test {

// The registry is written before DSK_Init, because the driver finds its settings through the
// active key path it is given.
MountedCard::MountedCard(const CardSettings& settings) {
  WriteRegistry(settings);
  handle_ = DSK_Init(std::u16string(kActiveKeyPath).c_str(), nullptr);
}

MountedCard::~MountedCard() { Deinit(); }

// handle_ is zeroed after DSK_Deinit, so an explicit Deinit followed by the destructor ends the
// card only once.
void MountedCard::Deinit() {
  if (handle_ != 0) DSK_Deinit(handle_);
  handle_ = 0;
}

ScatterGather::ScatterGather(std::uint32_t startSector, std::uint32_t sectorCount,
                             const std::vector<std::span<std::uint8_t>>& buffers)
    : size_(static_cast<std::uint32_t>(
          cryptdisk::ScatterGatherRequestSize(static_cast<std::uint32_t>(buffers.size())))) {
  // Words of uintptr_t keep the record pointer-aligned. The max ensures the header fits even with
  // zero buffers, and the +1 rounds up: for example, with 8-byte words, a size_ of 40 gives 40/8+1
  // = 6 words.
  storage_.resize(std::max<std::size_t>(size_, sizeof(SG_REQ)) / sizeof(std::uintptr_t) + 1);
  SG_REQ& header = request();
  header.sr_start = startSector;
  header.sr_num_sec = sectorCount;
  header.sr_num_sg = static_cast<std::uint32_t>(buffers.size());
  // sr_status starts nonzero, so a test reading it after Send sees zero only if something wrote
  // it.
  header.sr_status = 0xDEADBEEF;
  header.sr_callback = nullptr;
  for (std::uint32_t i = 0; i < buffers.size(); ++i) {
    SetEntry(i, buffers[i].data(), static_cast<std::uint32_t>(buffers[i].size()));
  }
}

// Entries start at sr_sglist's offset in storage_; index must stay below the buffer count the
// constructor sized for, since it is not checked.
void ScatterGather::SetEntry(std::uint32_t index, std::uint8_t* buffer, std::uint32_t length) {
  auto* entries = reinterpret_cast<cryptdisk::SG_BUF*>(reinterpret_cast<std::byte*>(storage_.data()) +
                                                       offsetof(SG_REQ, sr_sglist));
  entries[index] = {buffer, length};
}

// Sends the whole record as input with no output buffer; any nonzero return counts as success.
bool Send(std::uintptr_t handle, std::uint32_t code, ScatterGather& request) {
  return DSK_IOControl(handle, code, request.data(), request.size(), nullptr, 0, nullptr) != 0;
}

// Always one sector, whatever the buffer's length.
bool ReadSectors(std::uintptr_t handle, std::uint32_t sector, std::span<std::uint8_t> buffer) {
  ScatterGather request(sector, 1, {buffer});
  return Send(handle, cryptdisk::DISK_IOCTL_READ, request);
}

bool WriteSectors(std::uintptr_t handle, std::uint32_t sector, std::span<std::uint8_t> buffer) {
  ScatterGather request(sector, 1, {buffer});
  return Send(handle, cryptdisk::DISK_IOCTL_WRITE, request);
}

cryptdisk::DISK_INFO GetInfo(std::uintptr_t handle) {
  cryptdisk::DISK_INFO info{};
  // A failed call is recorded without stopping the test, and the zeroed info is returned.
  EXPECT_TRUE(DSK_IOControl(handle, cryptdisk::IOCTL_DISK_GETINFO, nullptr, 0, &info, sizeof info, nullptr));
  return info;
}

}  // namespace driver_test
