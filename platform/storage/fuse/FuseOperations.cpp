#include "platform/storage/fuse/FuseOperations.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Text.h"
#include "platform/storage/fuse/FuseErrors.h"

namespace platform::storage::fuse {

namespace {

constexpr unsigned kMaxTransfer = 1u << 20;

FuseFileSystem& Self() { return *static_cast<FuseFileSystem*>(fuse_get_context()->private_data); }

// libfuse's name for an open file that was unlinked: it renames the file to a hidden name and
// removes it at the last close, so that the file keeps a path and fstat keeps working.
constexpr std::string_view kHiddenPrefix = ".fuse_hidden";

// A path the volume may be asked about, or nothing (EINVAL) when a name in it cannot exist in
// FAT: bytes that are not UTF-8 (two such names would alias the same UTF-16 name), a backslash
// (the volume's own separator: "a\b" would reach "a/b"), and the characters FAT long names
// forbid.
std::optional<std::u16string> VolumePath(const char* path) {
  if (path == nullptr) return std::nullopt;
  const std::string_view utf8(path);
  std::u16string converted = Utf8ToUtf16(utf8);
  if (Utf16ToUtf8(converted) != utf8) return std::nullopt;
  for (char16_t c : converted) {
    if (c < 0x20 || std::u16string_view(u"\\\"*:<>?|").find(c) != std::u16string_view::npos) return std::nullopt;
  }
  return converted;
}

bool IsHiddenName(std::string_view name) { return name.starts_with(kHiddenPrefix); }

int Errno(const Status& status) { return status ? 0 : ToNegativeErrno(status.error()); }

time_t ToHostTime(const fat::DateTime& when) {
  std::tm parts{};
  parts.tm_year = when.year - 1900;
  parts.tm_mon = when.month - 1;
  parts.tm_mday = when.day;
  parts.tm_hour = when.hour;
  parts.tm_min = when.minute;
  parts.tm_sec = when.second;
  // FAT keeps local time. Not mktime: with TZ unset, glibc's mktime reloads the zone on every
  // call; localtime_r reads what the first load set.
  const time_t asIfUtc = ::timegm(&parts);
  std::tm local{};
  if (::localtime_r(&asIfUtc, &local) == nullptr) return asIfUtc;
  time_t seconds = asIfUtc - local.tm_gmtoff;
  // Across a change of the zone's offset (summer time), the offset at the result is the one.
  if (::localtime_r(&seconds, &local) != nullptr) seconds = asIfUtc - local.tm_gmtoff;
  return seconds;
}

fat::DateTime ToFatTime(time_t seconds) {
  std::tm parts{};
  ::localtime_r(&seconds, &parts);
  fat::DateTime when;
  when.year = static_cast<std::uint16_t>(parts.tm_year + 1900);
  when.month = static_cast<std::uint8_t>(parts.tm_mon + 1);
  when.day = static_cast<std::uint8_t>(parts.tm_mday);
  when.hour = static_cast<std::uint8_t>(parts.tm_hour);
  when.minute = static_cast<std::uint8_t>(parts.tm_min);
  when.second = static_cast<std::uint8_t>(parts.tm_sec);
  return when;
}

void FillStat(const fat::FileInfo& info, std::uint32_t clusterBytes, struct stat* st) {
  std::memset(st, 0, sizeof(*st));
  constexpr std::uint8_t kReadOnly = 0x01;
  const bool readOnly = (info.attributes & kReadOnly) != 0;
  if (info.isDirectory) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
  } else {
    st->st_mode = S_IFREG | (readOnly ? 0444 : 0644);
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(info.size);
  }
  st->st_uid = ::getuid();
  st->st_gid = ::getgid();
  st->st_blksize = static_cast<blksize_t>(clusterBytes);
  st->st_blocks = static_cast<blkcnt_t>((info.size + 511) / 512);
  st->st_mtim.tv_sec = ToHostTime(info.modified);
  st->st_mtim.tv_nsec = static_cast<long>(info.modified.millisecond) * 1000000L;
  st->st_atim.tv_sec = ToHostTime(info.accessed);
  st->st_ctim = st->st_mtim;
}

std::uint32_t ClusterBytes(FuseFileSystem& self) {
  return self.volume().geometry().bytesPerSector * self.volume().geometry().sectorsPerCluster;
}

void* Init(fuse_conn_info* connection, fuse_config* config) {
  // Write-through: a write that returned is already in the volume's hands.
  connection->want &= ~static_cast<unsigned>(FUSE_CAP_WRITEBACK_CACHE);
  connection->max_write = kMaxTransfer;
  connection->max_readahead = kMaxTransfer;
  // An open file that is unlinked is renamed to a hidden name until its last close, so the
  // kernel's attribute requests, which come by path, still find it.
  config->hard_remove = 0;
  config->use_ino = 0;
  config->kernel_cache = 0;
  return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  FuseFileSystem& self = Self();
  Result<fat::FileInfo> info = fat::FileInfo{};
  if (fi != nullptr) {
    if (std::shared_ptr<fat::FatFile> file = self.FindFile(fi->fh)) info = file->Stat();
  } else {
    const std::optional<std::u16string> volumePath = VolumePath(path);
    if (!volumePath) return -EINVAL;
    info = self.volume().Stat(*volumePath);
  }
  if (!info) return ToNegativeErrno(info.error());
  FillStat(*info, ClusterBytes(self), st);
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  FuseFileSystem& self = Self();
  const std::optional<std::u16string> volumePath = VolumePath(path);
  if (!volumePath) return -EINVAL;
  Result<std::vector<fat::FileInfo>> entries = self.volume().List(*volumePath);
  if (!entries) return ToNegativeErrno(entries.error());
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  const std::uint32_t clusterBytes = ClusterBytes(self);
  for (const fat::FileInfo& entry : *entries) {
    const std::string name = Utf16ToUtf8(entry.name);
    if (IsHiddenName(name)) continue;  // an unlinked file still open: gone for everyone else
    struct stat st;
    FillStat(entry, clusterBytes, &st);
    if (fill(buffer, name.c_str(), &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  FuseFileSystem& self = Self();
  const std::optional<std::u16string> volumePath = VolumePath(path);
  if (!volumePath) return -EINVAL;
  Result<fat::FatFile> file = self.volume().Open(*volumePath);
  if (!file) return ToNegativeErrno(file.error());
  if ((fi->flags & O_TRUNC) != 0) {
    if (const Status truncated = file->Truncate(0); !truncated) return ToNegativeErrno(truncated.error());
  }
  fi->fh = self.AddFile(std::move(*file));
  return 0;
}

int Create(const char* path, mode_t, fuse_file_info* fi) {
  FuseFileSystem& self = Self();
  const std::optional<std::u16string> volumePath = VolumePath(path);
  if (!volumePath) return -EINVAL;
  Result<fat::FatFile> file = self.volume().Create(*volumePath, (fi->flags & O_EXCL) != 0);
  if (!file) return ToNegativeErrno(file.error());
  fi->fh = self.AddFile(std::move(*file));
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  std::shared_ptr<fat::FatFile> file = Self().FindFile(fi->fh);
  if (!file) return -EBADF;
  if (offset < 0) return -EINVAL;
  Result<std::size_t> count =
      file->Read(static_cast<std::uint64_t>(offset), std::span(reinterpret_cast<std::byte*>(buffer), size));
  if (!count) return ToNegativeErrno(count.error());
  return static_cast<int>(*count);
}

int Write(const char*, const char* data, size_t size, off_t offset, fuse_file_info* fi) {
  std::shared_ptr<fat::FatFile> file = Self().FindFile(fi->fh);
  if (!file) return -EBADF;
  if (offset < 0 || size > INT_MAX) return -EINVAL;
  // A full volume takes what fits: the count is short, and the caller's next write gets ENOSPC.
  const Result<std::size_t> written =
      file->Write(static_cast<std::uint64_t>(offset), std::span(reinterpret_cast<const std::byte*>(data), size));
  if (!written) return ToNegativeErrno(written.error());
  return static_cast<int>(*written);
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  if (size < 0) return -EINVAL;
  FuseFileSystem& self = Self();
  if (fi != nullptr) {
    std::shared_ptr<fat::FatFile> file = self.FindFile(fi->fh);
    if (!file) return -EBADF;
    return Errno(file->Truncate(static_cast<std::uint64_t>(size)));
  }
  const std::optional<std::u16string> volumePath = VolumePath(path);
  if (!volumePath) return -EINVAL;
  return Errno(self.volume().Truncate(*volumePath, static_cast<std::uint64_t>(size)));
}

// Calls `change` with the volume path, or answers EINVAL for a name FAT cannot hold.
template <typename Change>
int WithVolumePath(const char* path, Change change) {
  const std::optional<std::u16string> volumePath = VolumePath(path);
  if (!volumePath) return -EINVAL;
  return Errno(change(Self().volume(), *volumePath));
}

int Unlink(const char* path) {
  return WithVolumePath(path, [](fat::FatVolume& volume, const std::u16string& at) { return volume.Delete(at); });
}
int MakeDirectory(const char* path, mode_t) {
  return WithVolumePath(path, [](fat::FatVolume& volume, const std::u16string& at) { return volume.MakeDirectory(at); });
}
int RemoveDirectory(const char* path) {
  return WithVolumePath(path,
                        [](fat::FatVolume& volume, const std::u16string& at) { return volume.RemoveDirectory(at); });
}

int Rename(const char* from, const char* to, unsigned int flags) {
  FuseFileSystem& self = Self();
  if ((flags & RENAME_EXCHANGE) != 0) return -EINVAL;
  const std::optional<std::u16string> source = VolumePath(from);
  const std::optional<std::u16string> target = VolumePath(to);
  if (!source || !target) return -EINVAL;
  if ((flags & RENAME_NOREPLACE) != 0 && self.volume().Stat(*target)) return -EEXIST;
  return Errno(self.volume().Rename(*source, *target));
}

// FAT has no owners or permission bits beyond read-only: mode changes are accepted and kept
// only as that bit.
int ChangeMode(const char* path, mode_t mode, fuse_file_info*) {
  FuseFileSystem& self = Self();
  const std::optional<std::u16string> volumePath = VolumePath(path);
  if (!volumePath) return -EINVAL;
  Result<fat::FileInfo> info = self.volume().Stat(*volumePath);
  if (!info) return ToNegativeErrno(info.error());
  if (info->isDirectory) return 0;
  constexpr std::uint8_t kReadOnly = 0x01;
  const std::uint8_t attributes = (mode & 0222) == 0 ? static_cast<std::uint8_t>(info->attributes | kReadOnly)
                                                     : static_cast<std::uint8_t>(info->attributes & ~kReadOnly);
  return Errno(self.volume().SetAttributes(*volumePath, attributes));
}

int StatFs(const char*, struct statvfs* st) {
  Result<fat::VolumeStats> stats = Self().volume().Stats();
  if (!stats) return ToNegativeErrno(stats.error());
  std::memset(st, 0, sizeof(*st));
  st->f_bsize = stats->bytesPerCluster;
  st->f_frsize = stats->bytesPerCluster;
  st->f_blocks = stats->totalClusters;
  st->f_bfree = stats->freeClusters;
  st->f_bavail = stats->freeClusters;
  st->f_namemax = 255;
  return 0;
}

int UpdateTimes(const char* path, const struct timespec times[2], fuse_file_info*) {
  fat::TimeUpdate update;
  const auto pick = [](const struct timespec& when) -> std::optional<fat::DateTime> {
    if (when.tv_nsec == UTIME_OMIT) return std::nullopt;
    if (when.tv_nsec == UTIME_NOW) return fat::CurrentLocalTime();
    fat::DateTime converted = ToFatTime(when.tv_sec);
    converted.millisecond = static_cast<std::uint16_t>(when.tv_nsec / 1000000L);
    return converted;
  };
  if (times == nullptr) {
    update.accessed = update.modified = fat::CurrentLocalTime();
  } else {
    update.accessed = pick(times[0]);
    update.modified = pick(times[1]);
  }
  return WithVolumePath(path,
                        [&update](fat::FatVolume& volume, const std::u16string& at) { return volume.SetTimes(at, update); });
}

// fsync reaches the card's stable storage. flush comes with every close(), before it returns:
// the metadata goes to the device then, so a closed file survives a crash of this process.
int Fsync(const char*, int, fuse_file_info*) { return Errno(Self().volume().Flush()); }
int Flush(const char*, fuse_file_info*) { return Errno(Self().volume().WriteBack()); }

int Release(const char*, fuse_file_info* fi) {
  std::shared_ptr<fat::FatFile> file = Self().TakeFile(fi->fh);
  if (!file) return 0;
  return Errno(file->Close());
}

int FsyncDirectory(const char*, int, fuse_file_info*) { return Errno(Self().volume().Flush()); }

}  // namespace

const fuse_operations& FuseFileSystem::Operations() {
  static const fuse_operations operations = [] {
    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.truncate = Truncate;
    ops.unlink = Unlink;
    ops.mkdir = MakeDirectory;
    ops.rmdir = RemoveDirectory;
    ops.rename = Rename;
    ops.chmod = ChangeMode;
    ops.statfs = StatFs;
    ops.utimens = UpdateTimes;
    ops.fsync = Fsync;
    ops.flush = Flush;
    ops.release = Release;
    ops.fsyncdir = FsyncDirectory;
    return ops;
  }();
  return operations;
}

std::uint64_t FuseFileSystem::AddFile(fat::FatFile file) {
  std::lock_guard lock(mutex_);
  const std::uint64_t handle = nextHandle_++;
  files_.emplace(handle, std::make_shared<fat::FatFile>(std::move(file)));
  return handle;
}

std::shared_ptr<fat::FatFile> FuseFileSystem::FindFile(std::uint64_t handle) {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(handle);
  return found == files_.end() ? nullptr : found->second;
}

std::shared_ptr<fat::FatFile> FuseFileSystem::TakeFile(std::uint64_t handle) {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(handle);
  if (found == files_.end()) return nullptr;
  std::shared_ptr<fat::FatFile> file = std::move(found->second);
  files_.erase(found);
  return file;
}

namespace {

int RemoveHiddenFilesUnder(fat::FatVolume& volume, const std::u16string& folder, int depth) {
  // FAT folders cannot nest deeper than a path can name; the bound keeps a damaged volume whose
  // folders form a loop from recursing for ever.
  constexpr int kMaxDepth = 128;
  if (depth > kMaxDepth) return 0;
  Result<std::vector<fat::FileInfo>> entries = volume.List(folder);
  if (!entries) return 0;
  int removed = 0;
  for (const fat::FileInfo& entry : *entries) {
    const std::u16string path = folder + u"/" + entry.name;
    if (entry.isDirectory) {
      removed += RemoveHiddenFilesUnder(volume, path, depth + 1);
    } else if (IsHiddenName(Utf16ToUtf8(entry.name)) && volume.Delete(path)) {
      ++removed;
    }
  }
  return removed;
}

}  // namespace

int FuseFileSystem::RemoveHiddenFiles() {
  if (!volume_->wasLeftMounted()) return 0;
  return RemoveHiddenFilesUnder(*volume_, u"", 0);
}

void FuseFileSystem::CloseAll() {
  std::unordered_map<std::uint64_t, std::shared_ptr<fat::FatFile>> files;
  {
    std::lock_guard lock(mutex_);
    files.swap(files_);
  }
  for (auto& [handle, file] : files) (void)file->Close();
}

}  // namespace platform::storage::fuse
