// The model run of the storage tests (tests/storage/ModelSupport.h) through a real FUSE mount:
// the same random operations, made with the plain system calls a Linux program uses on the
// mounted folder, compared with the model; fsck.fat checks the image afterwards. Names are
// valid ones only, each in one spelling: the kernel's name cache is case-sensitive, so names
// differing only in case are the volume tests' business.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/core/Text.h"
#include "platform/storage/fuse/FuseMount.h"
#include "platform/storage/fuse/MountPoint.h"
#include "tests/storage/ModelSupport.h"
#include "tests/storage/ToolRunner.h"
#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
using platform::storage::Result;
using platform::storage::Status;
using platform::storage::StorageError;
using platform::storage::fat::FatVolume;
using platform::storage::fuse::FuseMount;
using storage_test::model::Listed;
using storage_test::model::ModelRun;
using storage_test::model::RunOptions;
using storage_test::model::Space;

// The one place a system call's errno becomes the model's error.
StorageError FromErrno(int error) {
  // Any errno not listed here becomes Io, so a model expecting a specific error sees a mismatch
  // rather than a silent match.
  switch (error) {
    case ENOENT: return StorageError::NotFound;
    case ENOTDIR: return StorageError::NotADirectory;
    case EISDIR: return StorageError::IsADirectory;
    case EEXIST: return StorageError::AlreadyExists;
    case ENOTEMPTY: return StorageError::NotEmpty;
    case ENOSPC: return StorageError::NoSpace;
    case ENAMETOOLONG: return StorageError::NameTooLong;
    case EINVAL: return StorageError::InvalidArgument;
    case EFBIG: return StorageError::FileTooLarge;
    case EROFS: return StorageError::ReadOnly;
    case EACCES: return StorageError::AccessDenied;
    default: return StorageError::Io;
  }
}

// Reads errno only when the call returned nonzero, so it must run directly after the system call,
// before anything else can change errno.
Status Done(int result) { return result == 0 ? Status{} : Status{FromErrno(errno)}; }

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, with the answer close() gives.
  Status Close() {
    const int fd = fd_;
    fd_ = -1;
    return Done(::close(fd));
  }

 private:
  int fd_;
};

// One pwrite with no retry: a short write is returned as its byte count for the model to compare.
Result<std::size_t> WriteAt(int fd, std::uint64_t offset, std::span<const std::byte> data) {
  const ssize_t written = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
  if (written < 0) return FromErrno(errno);
  return static_cast<std::size_t>(written);
}

// pread from offset 0 in 64 KiB steps until it returns 0; pread leaves the descriptor's own offset
// untouched.
Result<std::vector<std::byte>> ReadAll(int fd) {
  std::vector<std::byte> bytes;
  std::byte buffer[64 * 1024];
  for (off_t at = 0;;) {
    const ssize_t read = ::pread(fd, buffer, sizeof(buffer), at);
    if (read < 0) return FromErrno(errno);
    if (read == 0) return bytes;
    bytes.insert(bytes.end(), buffer, buffer + read);
    at += read;
  }
}

// A FAT image mounted at root/Card of a temporary device, reached with system calls.
class FuseTarget final : public storage_test::model::Target {
 public:
  // The constructor mounts at once; the destructor closes descriptors the run left open before
  // unmounting, so the mount is not left holding them.
  FuseTarget(testing_support::TempDevice& temp, fs::path image) : temp_(temp), image_(std::move(image)) { Mount(); }
  ~FuseTarget() override {
    for (auto& [handle, fd] : handles_) ::close(fd);
    Unmount();
  }

  FatVolume& volume() { return *volume_; }

  Status MakeDirectory(const std::u16string& path) override { return Done(::mkdir(Host(path).c_str(), 0755)); }
  Status RemoveDirectory(const std::u16string& path) override { return Done(::rmdir(Host(path).c_str())); }
  Status CreateNew(const std::u16string& path) override {
    // O_EXCL makes an existing name fail with EEXIST, which maps to AlreadyExists.
    Descriptor fd(::open(Host(path).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644));
    if (fd.get() < 0) return FromErrno(errno);
    return fd.Close();
  }
  Status Delete(const std::u16string& path) override { return Done(::unlink(Host(path).c_str())); }
  Status Rename(const std::u16string& from, const std::u16string& to) override {
    return Done(::rename(Host(from).c_str(), Host(to).c_str()));
  }
  Status Truncate(const std::u16string& path, std::uint64_t size) override {
    return Done(::truncate(Host(path).c_str(), static_cast<off_t>(size)));
  }
  Result<std::size_t> Write(const std::u16string& path, std::uint64_t offset, std::span<const std::byte> data) override {
    Descriptor fd(::open(Host(path).c_str(), O_WRONLY));
    if (fd.get() < 0) return FromErrno(errno);
    Result<std::size_t> written = WriteAt(fd.get(), offset, data);
    // The close error is returned only when the write succeeded; when both fail, the write's error
    // wins.
    if (Status closed = fd.Close(); !closed && written) return closed.error();
    return written;
  }
  Result<std::vector<std::byte>> Read(const std::u16string& path) override {
    Descriptor fd(::open(Host(path).c_str(), O_RDONLY));
    if (fd.get() < 0) return FromErrno(errno);
    return ReadAll(fd.get());
  }
  // Skips "." and ".."; the first lstat failure stops the listing, and the stream is closed before
  // the error is returned.
  Result<std::vector<Listed>> List(const std::u16string& path) override {
    const fs::path folder = Host(path);
    DIR* stream = ::opendir(folder.c_str());
    if (stream == nullptr) return FromErrno(errno);
    std::vector<Listed> entries;
    std::optional<StorageError> failed;
    while (const dirent* entry = ::readdir(stream)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      if (::lstat((folder / name).c_str(), &st) != 0) {
        failed = FromErrno(errno);
        break;
      }
      entries.push_back({platform::Utf8ToUtf16(name), S_ISDIR(st.st_mode), static_cast<std::uint64_t>(st.st_size)});
    }
    ::closedir(stream);
    if (failed) return *failed;
    return entries;
  }
  Result<Space> FreeSpace() override {
    struct statvfs st;
    if (::statvfs(card_.c_str(), &st) != 0) return FromErrno(errno);
    // Free blocks and block size are narrowed to 32 bits to fit Space.
    return Space{static_cast<std::uint32_t>(st.f_bfree), static_cast<std::uint32_t>(st.f_bsize)};
  }

  // The run gets small integers counted from 1, mapped to real descriptors; an unknown handle
  // makes handles_.at throw.
  Result<int> Open(const std::u16string& path) override {
    const int fd = ::open(Host(path).c_str(), O_RDWR);
    if (fd < 0) return FromErrno(errno);
    const int handle = nextHandle_++;
    handles_.emplace(handle, fd);
    return handle;
  }
  Result<std::size_t> Write(int handle, std::uint64_t offset, std::span<const std::byte> data) override {
    return WriteAt(handles_.at(handle), offset, data);
  }
  Status Truncate(int handle, std::uint64_t size) override {
    return Done(::ftruncate(handles_.at(handle), static_cast<off_t>(size)));
  }
  Result<std::vector<std::byte>> Read(int handle) override { return ReadAll(handles_.at(handle)); }
  // The handle is erased before close, so it is gone even when close reports an error.
  Status Close(int handle) override {
    const int fd = handles_.at(handle);
    handles_.erase(handle);
    return Done(::close(fd));
  }

  // libfuse keeps an unlinked open file under a hidden name until its release.
  Result<std::size_t> HiddenFiles() override { return CountHidden(u""); }

  // Expects every handle closed; returns whether the mount came back, since Mount's ASSERTs return
  // early and leave mount_ null.
  bool Remount() override {
    EXPECT_TRUE(handles_.empty());
    Unmount();
    Mount();
    return mount_ != nullptr;
  }

 private:
  fs::path Host(const std::u16string& path) const { return card_ / platform::Utf16ToUtf8(path); }

  // Asked of the volume itself: the mount does not show hidden files.
  Result<std::size_t> CountHidden(const std::u16string& folder) {
    auto listing = volume_->List(folder);
    if (!listing) return listing.error();
    std::size_t hidden = 0;
    for (const auto& entry : *listing) {
      const std::u16string path = folder.empty() ? entry.name : folder + u"/" + entry.name;
      if (entry.isDirectory) {
        Result<std::size_t> inner = CountHidden(path);
        if (!inner) return inner.error();
        hidden += *inner;
      } else if (entry.name.starts_with(u".fuse_hidden")) {
        ++hidden;
      }
    }
    return hidden;
  }

  // card_ is set only after both the volume and the FUSE mount succeed.
  void Mount() {
    auto mounted = FatVolume::Mount(storage_test::OpenImage(image_));
    ASSERT_TRUE(storage_test::IsOk(mounted));
    volume_ = *mounted;
    const std::optional<fs::path> folder = platform::storage::fuse::PrepareMountPoint(temp_.root(), u"Card");
    ASSERT_TRUE(folder);
    std::string error;
    mount_ = FuseMount::Mount(volume_, *folder, "DSK1:", &error);
    ASSERT_NE(mount_, nullptr) << error;
    card_ = *folder;
  }
  // The FUSE mount goes first, then the volume under it; both pointers are reset even when an
  // unmount fails.
  void Unmount() {
    if (mount_) {
      EXPECT_TRUE(mount_->Unmount());
    }
    mount_.reset();
    if (volume_) {
      EXPECT_TRUE(storage_test::IsOk(volume_->Unmount()));
    }
    volume_.reset();
  }

  testing_support::TempDevice& temp_;
  const fs::path image_;
  fs::path card_;
  std::shared_ptr<FatVolume> volume_;
  std::unique_ptr<FuseMount> mount_;
  std::map<int, int> handles_;  // the run's handle -> descriptor
  int nextHandle_ = 1;
};

// fatBits is passed to mkfs.fat -F; kib is the image size in KiB.
struct FuseModelCase {
  int fatBits;
  std::uint32_t kib;
};

class FuseModelTest : public ::testing::TestWithParam<FuseModelCase> {};

TEST_P(FuseModelTest, RandomOperationsThroughAFuseMountMatchTheModel) {
  testing_support::TempDevice temp;
  const fs::path image = temp.folder() / "model.img";
  // -C creates the image file at the given size, and -s 1 asks for one sector per cluster.
  const storage_test::ToolResult made = storage_test::RunTool(
      {"mkfs.fat", "-C", "-F", std::to_string(GetParam().fatBits), "-s", "1", image.string(), std::to_string(GetParam().kib)},
      temp.folder());
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  constexpr int kSteps = 3000;
  {
    FuseTarget target(temp, image);
    RunOptions options;
    // The seed is fixed per case, so each FAT type replays the same operations every run but
    // differs from the other type.
    options.seed = static_cast<unsigned>(GetParam().fatBits) * 104729u;
    options.caseVariants = false;
    options.invalidNames = false;
    options.openFilesHide = true;
    // The model is told how many entries the root directory can hold, taken from the mounted
    // volume's geometry.
    options.fixedRootSlots = target.volume().geometry().rootEntryCount;
    ModelRun run(target, options);
    run.Run(kSteps);
  }
  // fsck.fat -n only checks the image, changing nothing; exit code 0 means it found no errors.
  const storage_test::ToolResult check = storage_test::RunTool({"fsck.fat", "-n", image.string()}, temp.folder());
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
}

INSTANTIATE_TEST_SUITE_P(Fat, FuseModelTest,
                         ::testing::Values(FuseModelCase{16, 8192}, FuseModelCase{32, 34000}),
                         [](const auto& test) { return "Fat" + std::to_string(test.param.fatBits); });

}  // namespace
