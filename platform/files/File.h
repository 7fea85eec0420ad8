// A device file opened for one operation, in the C library's modes ("rb", "r+b", "wb", "ab",
// "w+b"), closed when it goes out of scope. Files it creates are readable and writable by
// their owner only. Links are never followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/core/UniqueFd.h"
#include "platform/files/Device.h"

namespace platform {

class File {
 public:
  // Nothing when the mode is unknown, the path is refused or the host refuses the open; the
  // thread's last error then says why.
  static std::optional<File> Open(const Device& device, std::u16string_view devicePath, std::string_view mode);
  static std::optional<File> OpenHost(const std::filesystem::path& hostPath, std::string_view mode);

  File(File&& other) noexcept = default;
  File& operator=(File&& other) noexcept = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads until the span is full or the file ends; the count of bytes read.
  std::size_t Read(std::span<std::byte> buffer);
  // Writes all of it; false on any failure.
  bool Write(std::span<const std::byte> data);
  bool Seek(std::uint64_t offset);
  // Pushes written data to stable storage.
  bool Flush();
  std::optional<std::uint64_t> Size() const;

  int descriptor() const { return fd_.get(); }

 private:
  explicit File(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace platform
