#include "platform/files/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/core/Win32Errors.h"

namespace platform {
namespace {

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// Records errno as the thread's last error and reports failure (the caller's descriptor closes
// as it goes out of scope).
std::nullopt_t Fail(int error) {
  SetLastError(Win32ErrorFromErrno(error));
  return std::nullopt;
}

}  // namespace

std::optional<MappedFile> MappedFile::Open(const Device& device, std::u16string_view devicePath,
                                           std::uint64_t viewOffset, std::size_t viewSize) {
  const std::optional<std::filesystem::path> host = device.Resolve(devicePath);
  if (!host) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  const std::uint64_t mappingSize = viewOffset + viewSize;
  if (mappingSize < viewOffset || mappingSize > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
      mappingSize > std::numeric_limits<std::size_t>::max() || mappingSize == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }

  UniqueFd fd(::open(host->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return Fail(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Fail(errno);
  if (!S_ISREG(info.st_mode)) return Fail(EACCES);
  // Every page of the mapping gets its disk blocks now: a write into a hole of a full disk
  // would otherwise arrive later as SIGBUS, in the middle of a request. A file system that
  // cannot reserve space gets a plain extension.
  const int reserved = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(mappingSize));
  if (reserved == ENOSPC || reserved == EFBIG) return Fail(reserved);
  if (reserved != 0 && static_cast<std::uint64_t>(info.st_size) < mappingSize &&
      ::ftruncate(fd.get(), static_cast<off_t>(mappingSize)) != 0) {
    return Fail(errno);
  }

  void* mapping =
      ::mmap(nullptr, static_cast<std::size_t>(mappingSize), PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (mapping == MAP_FAILED) return Fail(errno);
  auto* base = static_cast<std::byte*>(mapping);
  return MappedFile(std::move(fd), base, static_cast<std::size_t>(mappingSize), base + viewOffset, viewSize);
}

MappedFile::MappedFile(UniqueFd fd, std::byte* mapping, std::size_t mappingSize, std::byte* view,
                       std::size_t viewSize)
    : fd_(std::move(fd)), mapping_(mapping), mappingSize_(mappingSize), view_(view), viewSize_(viewSize) {}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      mapping_(other.mapping_),
      mappingSize_(other.mappingSize_),
      view_(other.view_),
      viewSize_(other.viewSize_) {
  other.mapping_ = nullptr;
  other.view_ = nullptr;
  other.mappingSize_ = other.viewSize_ = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::move(other.fd_);
    mapping_ = other.mapping_;
    mappingSize_ = other.mappingSize_;
    view_ = other.view_;
    viewSize_ = other.viewSize_;
    other.mapping_ = nullptr;
    other.view_ = nullptr;
    other.mappingSize_ = other.viewSize_ = 0;
  }
  return *this;
}

MappedFile::~MappedFile() { Release(); }

void MappedFile::Release() {
  if (mapping_ != nullptr) ::munmap(mapping_, mappingSize_);
  fd_.reset();
  mapping_ = nullptr;
}

bool MappedFile::Flush(std::size_t offset, std::size_t length, FlushMode mode) const {
  if (mapping_ == nullptr || offset >= viewSize_ || length == 0) return true;
  if (length > viewSize_ - offset) length = viewSize_ - offset;
  // msync wants a page-aligned start; cover the range with whole pages of the mapping.
  const std::size_t first = static_cast<std::size_t>(view_ - mapping_) + offset;
  const std::size_t alignedFirst = first - first % PageSize();
  // The mapping is shared, so its pages are already the file's pages, queued for the kernel's
  // write-back; an asynchronous flush only says so and returns.
  const int result = ::msync(mapping_ + alignedFirst, first + length - alignedFirst,
                             mode == FlushMode::Wait ? MS_SYNC : MS_ASYNC);
  if (result != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
  }
  return true;
}

bool MappedFile::SyncFile() const {
  if (!fd_) return true;
  if (::fsync(fd_.get()) != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
  }
  return true;
}

void MappedFile::PrefaultView(std::size_t offset, std::size_t length) const {
  if (mapping_ == nullptr || offset >= viewSize_) return;
  length = std::min(length, viewSize_ - offset);
  const std::size_t first = static_cast<std::size_t>(view_ - mapping_) + offset;
  const std::size_t alignedFirst = first - first % PageSize();
  // Only advice: where the kernel cannot, the pages fault in one by one when touched.
  ::madvise(mapping_ + alignedFirst, first + length - alignedFirst, MADV_POPULATE_READ);
}

}  // namespace platform
