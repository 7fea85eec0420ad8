// A device file mapped into memory for as long as the object lives (the CreateFileForMappingW,
// CreateFileMappingW and MapViewOfFile roles). The caller sees a view of `viewSize` bytes that
// starts `viewOffset` bytes into the file; the bytes before it are mapped too (mmap wants page-
// aligned offsets) but belong to someone else and are never written through this object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/core/UniqueFd.h"
#include "platform/files/Device.h"

namespace platform {

class MappedFile {
 public:
  // Opens the file read-write, creating it (owner-only) when missing, and lengthens it to
  // viewOffset + viewSize when it is shorter; it is never shortened. Nothing when the path is
  // refused or the host refuses the open, the extension or the mapping; the thread's last
  // error then says why.
  static std::optional<MappedFile> Open(const Device& device, std::u16string_view devicePath,
                                        std::uint64_t viewOffset, std::size_t viewSize);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::byte* view() const { return view_; }
  std::size_t viewSize() const { return viewSize_; }

  enum class FlushMode {
    Wait,   // returns once the pages are stored
    Start,  // leaves them to the kernel's write-back and returns at once
  };

  // FlushViewOfFile: writes the pages covering view bytes [offset, offset + length) to the
  // file. The range is clipped to the view.
  bool Flush(std::size_t offset, std::size_t length, FlushMode mode = FlushMode::Wait) const;
  bool FlushAll() const { return Flush(0, viewSize_); }
  // FlushFileBuffers: what the file holds reaches the disk (fsync). Flushed pages count among
  // it; pages only written to the view may not, so flush them first.
  bool SyncFile() const;

  // Fills the page tables for view bytes [offset, offset + length), clipped to the view, in one
  // call, ahead of reading them: a first touch that faults page by page costs some virtual
  // machines microseconds a page.
  void PrefaultView(std::size_t offset, std::size_t length) const;

 private:
  MappedFile(UniqueFd fd, std::byte* mapping, std::size_t mappingSize, std::byte* view, std::size_t viewSize);
  void Release();

  UniqueFd fd_;
  std::byte* mapping_ = nullptr;
  std::size_t mappingSize_ = 0;
  std::byte* view_ = nullptr;
  std::size_t viewSize_ = 0;
};

}  // namespace platform
