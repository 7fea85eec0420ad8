// Stand-ins for the storage card tests: a partition whose disk requests a block device (a disk
// image, or a FaultInjectingDevice around one) answers, the user answering the sector prompt,
// and a retry wait that counts instead of sleeping.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/storagecard/PartitionControl.h"
#include "engine/storagecard/SectorChannel.h"
#include "engine/storagecard/SectorRetryPrompt.h"
#include "platform/storage/device/BlockDevice.h"

namespace storagecard_test {

// Answers DISK_IOCTL_GETINFO, READ and WRITE from the device, checking each request's shape as
// the storage manager would. The first `failNext` transfers fail with `failWith` without
// touching the device.
class BlockDevicePartition final : public engine::PartitionControl {
 public:
  explicit BlockDevicePartition(std::shared_ptr<platform::storage::BlockDevice> disk) : disk_(std::move(disk)) {}

  bool DeviceIoControl(std::uint32_t code, void* in, std::uint32_t inSize, void* out, std::uint32_t outSize) override;

  std::uint32_t failNext = 0;
  std::uint32_t failWith = 0;

  struct Transfer {
    bool write = false;
    std::uint32_t start = 0;
    std::uint32_t count = 0;
    bool succeeded = false;
  };
  std::vector<Transfer> transfers;  // every read and write request, in order
  std::uint32_t statusSeen = 0;     // sr_status of the last transfer request as it arrived

 private:
  const std::shared_ptr<platform::storage::BlockDevice> disk_;
};

// Records every question and answers with `answer` (given the number of the question, from 1).
class ScriptedPrompt final : public engine::SectorRetryPrompt {
 public:
  bool AskRetry(std::u16string_view text, std::u16string_view caption) override {
    asked.emplace_back(std::u16string(text), std::u16string(caption));
    return answer ? answer(asked.size()) : false;
  }

  std::function<bool(std::size_t)> answer;
  std::vector<std::pair<std::u16string, std::u16string>> asked;
};

// A retry wait that counts the waits and their milliseconds.
struct WaitCounter {
  std::uint32_t waits = 0;
  std::uint64_t milliseconds = 0;
  engine::RetryWait Wait() {
    return [this](std::uint32_t ms) {
      ++waits;
      milliseconds += ms;
    };
  }
};

}  // namespace storagecard_test
