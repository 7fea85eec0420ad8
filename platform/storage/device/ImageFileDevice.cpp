/*
 * Implements a block device over a host file descriptor. Open and Create check the sector size,
 * open the path without following links, and derive the sector count from the file size. Reads and
 * writes loop pread or pwrite at byte offset lba * sectorSize until the span is done.
 * ErrorFromErrno turns every host errno into a StorageError, and any errno it does not list, such
 * as EIO, becomes Io.
 */
#include "platform/storage/device/ImageFileDevice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::storage {
namespace {

// The one place errno becomes a StorageError.
StorageError ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return StorageError::NotFound;
    case EEXIST: return StorageError::AlreadyExists;
    case ENOSPC:
    case EDQUOT: return StorageError::NoSpace;
    case EROFS: return StorageError::ReadOnly;
    case EACCES:
    case EPERM:
    // With O_NOFOLLOW, open reports ELOOP for a symbolic link, so a link at the image path comes
    // back as AccessDenied.
    case ELOOP: return StorageError::AccessDenied;
    case EFBIG: return StorageError::FileTooLarge;
    case EISDIR: return StorageError::IsADirectory;
    default: return StorageError::Io;
  }
}

Result<std::uint64_t> SizeOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return ErrorFromErrno(errno);
  // Directories, device nodes and pipes are refused, because only a regular file has an st_size
  // that sectors can be counted from.
  if (!S_ISREG(info.st_mode)) return StorageError::InvalidArgument;
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace

Result<std::unique_ptr<ImageFileDevice>> ImageFileDevice::Open(const std::filesystem::path& path, Access access,
                                                               std::uint32_t sectorSize) {
  if (!IsValidSectorSize(sectorSize)) return StorageError::InvalidArgument;
  const bool readOnly = access == Access::ReadOnly;
  UniqueFd fd(::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return ErrorFromErrno(errno);
  Result<std::uint64_t> size = SizeOf(fd.get());
  if (!size) return size.error();
  // Integer division drops a trailing partial sector: a 1000-byte file with 512-byte sectors gives
  // a one-sector device.
  return std::unique_ptr<ImageFileDevice>(new ImageFileDevice(std::move(fd), sectorSize, *size / sectorSize, readOnly));
}

Result<std::unique_ptr<ImageFileDevice>> ImageFileDevice::Create(const std::filesystem::path& path,
                                                                 std::uint64_t bytes, std::uint32_t sectorSize) {
  // bytes must be a whole number of sectors and must fit off_t for ftruncate. For example, 1536
  // passes with 512-byte sectors, while 1000 is refused.
  if (!IsValidSectorSize(sectorSize) || bytes % sectorSize != 0 ||
      bytes > static_cast<std::uint64_t>(INT64_MAX)) {
    return StorageError::InvalidArgument;
  }
  // O_EXCL refuses an existing file and mode 0600 limits the image to its owner. ftruncate then
  // extends the empty file to full length without writing any data.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return ErrorFromErrno(errno);
  if (::ftruncate(fd.get(), static_cast<off_t>(bytes)) != 0) {
    // errno is saved before the cleanup calls, which may change it. Unlinking the new file means a
    // failed Create leaves nothing behind.
    const int error = errno;
    fd.reset();
    ::unlink(path.c_str());
    return ErrorFromErrno(error);
  }
  return std::unique_ptr<ImageFileDevice>(new ImageFileDevice(std::move(fd), sectorSize, bytes / sectorSize, false));
}

ImageFileDevice::~ImageFileDevice() = default;

Status ImageFileDevice::ReadSectors(std::uint64_t lba, std::uint32_t count, std::span<std::byte> buffer) {
  (void)count;
  // The offset cannot pass the end of the file, because the base class has already bounded lba +
  // count by sectorCount.
  auto offset = static_cast<off_t>(lba * sectorSize_);
  std::size_t done = 0;
  while (done < buffer.size()) {
    // pread may return fewer bytes than asked, so the buffer position and the file offset advance
    // together until the span is full. EINTR retries the same call.
    const ssize_t n = ::pread(fd_.get(), buffer.data() + done, buffer.size() - done, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrorFromErrno(errno);
    if (n == 0) return StorageError::Io;  // the file shrank under us
    done += static_cast<std::size_t>(n);
    offset += n;
  }
  return {};
}

Status ImageFileDevice::WriteSectors(std::uint64_t lba, std::uint32_t count, std::span<const std::byte> data) {
  (void)count;
  // A ReadOnly device still opens and reads. Only writes are refused here, before the file is
  // touched.
  if (readOnly_) return StorageError::ReadOnly;
  auto offset = static_cast<off_t>(lba * sectorSize_);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(fd_.get(), data.data() + done, data.size() - done, offset);
    if (n < 0 && errno == EINTR) continue;
    // A pwrite returning 0 with bytes still left is treated as a device failure, so the loop
    // cannot spin forever.
    if (n <= 0) return n < 0 ? ErrorFromErrno(errno) : StorageError::Io;
    done += static_cast<std::size_t>(n);
    offset += n;
  }
  return {};
}

Status ImageFileDevice::Flush() {
  // A read-only device has nothing written to push, so Flush succeeds without calling the host.
  if (readOnly_) return {};
  if (::fdatasync(fd_.get()) != 0) return ErrorFromErrno(errno);
  return {};
}

}  // namespace platform::storage
