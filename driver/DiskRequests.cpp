/*
 * Dispatches a disk control code for one handle. The context is looked up, the caller's trust is
 * checked, and each code's buffer pointers and sizes are checked before a helper copies records in
 * or out with memcpy. A failed check breaks out of the switch and ends in ERROR_INVALID_PARAMETER.
 * Most helpers set the last error through Fail or Succeed, but a few return without touching it.
 */
#include "driver/DiskRequests.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/DriverRegistry.h"
#include "platform/core/Win32Errors.h"
#include "platform/process/CallerAccess.h"

namespace cryptdisk {
namespace {

using platform::SetLastError;

constexpr std::u16string_view kDefaultProfile = u"QuarnelSD";

// Sets the thread's last error and returns false, so each failing branch needs only one return.
bool Fail(std::uint32_t error) {
  SetLastError(error);
  return false;
}

bool Succeed() {
  SetLastError(platform::ERROR_SUCCESS);
  return true;
}

// The dispatcher has checked that the target is DISK_INFO-sized; memcpy makes no assumption about
// its alignment.
bool ReportGeometry(DiskContext& context, void* target) {
  const DISK_INFO geometry = context.ReportGeometry();
  std::memcpy(target, &geometry, sizeof geometry);
  return Succeed();
}

bool StoreGeometry(DiskContext& context, const void* source) {
  DISK_INFO geometry;
  std::memcpy(&geometry, source, sizeof geometry);
  context.StoreGeometry(geometry);
  return Succeed();
}

// The record must hold its header before sr_num_sg can be read, then all its entries.
bool HoldsScatterGatherRequest(const void* in, std::uint32_t inSize) {
  // The header must be present before sr_num_sg is read. For example, with sr_num_sg set to 3,
  // inSize must then reach ScatterGatherRequestSize(3).
  if (in == nullptr || inSize < offsetof(SG_REQ, sr_sglist)) return false;
  std::uint32_t buffers;
  std::memcpy(&buffers, static_cast<const std::byte*>(in) + offsetof(SG_REQ, sr_num_sg), sizeof buffers);
  return inSize >= ScatterGatherRequestSize(buffers);
}

// On success the last error is left as it was.
bool TransferScatterGather(DiskContext& context, void* in, bool write) {
  const std::uint32_t status = context.TransferScatterGather(*static_cast<SG_REQ*>(in), write);
  if (status != platform::ERROR_SUCCESS) return Fail(status);
  return true;
}

// The folder name is read afresh, so an instance asked after a later mount answers with the
// folder that the driver key holds now. The last error is not set.
bool GetFolderName(const DiskContext& context, void* out, std::uint32_t outSize, std::uint32_t* bytesReturned) {
  const std::optional<platform::RegistryKey> deviceKey = OpenDeviceKey(context.settings().activeKeyPath);
  if (!deviceKey) return false;
  // QueryValue is given outSize as the capacity of the caller's buffer.
  std::uint32_t size = outSize;
  const bool read =
      deviceKey->QueryValue(u"Folder", nullptr, static_cast<std::byte*>(out), &size) == platform::ERROR_SUCCESS;
  if (bytesReturned != nullptr) *bytesReturned = read ? size + 2 : 0;
  return read;
}

// Reads the caller's record and replaces its profile with the default name, then with the Profile
// registry value when that can be read. The class, type and flags are set, and the record is
// copied back into the input buffer.
bool GetDeviceInfo(const DiskContext& context, void* in) {
  STORAGEDEVICEINFO info;
  std::memcpy(&info, in, sizeof info);
  std::fill(std::begin(info.szProfile), std::end(info.szProfile), u'\0');
  std::copy(kDefaultProfile.begin(), kDefaultProfile.end(), info.szProfile);
  if (const std::optional<platform::RegistryKey> deviceKey = OpenDeviceKey(context.settings().activeKeyPath)) {
    std::uint32_t size = kMaxProfileValueBytes;
    // kMaxProfileValueBytes bounds what QueryValue may write into this local buffer.
    std::byte profile[kMaxProfileValueBytes];
    if (deviceKey->QueryValue(u"Profile", nullptr, profile, &size) == platform::ERROR_SUCCESS) {
      std::memcpy(info.szProfile, profile, size);
    }
  }
  info.dwDeviceClass = STORAGE_DEVICE_CLASS_BLOCK;
  info.dwDeviceType = STORAGE_DEVICE_TYPE_UNKNOWN;
  info.dwDeviceFlags = STORAGE_DEVICE_FLAG_READWRITE;
  std::memcpy(in, &info, sizeof info);
  return true;
}

bool SyncCard(DiskContext& context) {
  const std::uint32_t status = context.Sync();
  if (status != platform::ERROR_SUCCESS) return Fail(status);
  return Succeed();
}

bool GetSectorAddresses(DiskContext& context, const void* in, std::uint32_t inSize, void* out) {
  // Takes inSize / 4 sector numbers and ignores a trailing partial number; 10 input bytes give two
  // sectors.
  std::vector<std::uint32_t> sectors(inSize / sizeof(std::uint32_t));
  std::memcpy(sectors.data(), in, sectors.size() * sizeof(std::uint32_t));
  const std::vector<std::uintptr_t> addresses = context.SectorAddresses(sectors);
  std::memcpy(out, addresses.data(), addresses.size() * sizeof(std::uintptr_t));
  return true;
}

}  // namespace

bool HandleDiskRequest(const DiskList& disks, std::uintptr_t handle, std::uint32_t code, void* in,
                       std::uint32_t inSize, void* out, std::uint32_t outSize, std::uint32_t* bytesReturned) {
  // The shared_ptr keeps the context alive for the whole request, even if its handle is removed
  // meanwhile; a closed context then refuses the transfer itself.
  const std::shared_ptr<DiskContext> context = disks.Find(handle);
  if (!context) return Fail(platform::ERROR_INVALID_HANDLE);
  // Trust is checked after the lookup, so an unknown handle reports an invalid handle rather than
  // access denied.
  if (platform::ThisCallerAccess().GetCallerTrust() != platform::OEM_CERTIFY_TRUST) {
    return Fail(platform::ERROR_ACCESS_DENIED);
  }

  const bool hasIn = in != nullptr;
  const bool hasOut = out != nullptr;
  switch (code) {
    case DISK_IOCTL_GETINFO:
      // The DISK_IOCTL form returns the geometry in the input buffer, and the IOCTL_ form in the
      // output buffer.
      if (!hasIn || inSize != sizeof(DISK_INFO)) break;
      return ReportGeometry(*context, in);
    case IOCTL_DISK_GETINFO:
      if (!hasOut || outSize != sizeof(DISK_INFO)) break;
      return ReportGeometry(*context, out);
    case DISK_IOCTL_SETINFO:
    case IOCTL_DISK_SETINFO:
      if (!hasIn || inSize != sizeof(DISK_INFO)) break;
      return StoreGeometry(*context, in);
    case DISK_IOCTL_READ:
    case IOCTL_DISK_READ:
      if (!HoldsScatterGatherRequest(in, inSize)) break;
      return TransferScatterGather(*context, in, false);
    case DISK_IOCTL_WRITE:
    case IOCTL_DISK_WRITE:
      if (!HoldsScatterGatherRequest(in, inSize)) break;
      return TransferScatterGather(*context, in, true);
    case DISK_IOCTL_INITIALIZED:
      // This code only needs an input buffer and returns without setting the last error.
      if (!hasIn) break;
      return true;
    case DISK_IOCTL_FORMAT_MEDIA:
    case IOCTL_DISK_FORMAT_MEDIA:
      // A format request is accepted and does nothing.
      return Succeed();
    case DISK_IOCTL_GETNAME:
    case IOCTL_DISK_GETNAME:
      if (!hasOut) break;
      return GetFolderName(*context, out, outSize, bytesReturned);
    case IOCTL_DISK_DEVICE_INFO:
      if (!hasIn || inSize != sizeof(STORAGEDEVICEINFO)) break;
      return GetDeviceInfo(*context, in);
    case IOCTL_DISK_FLUSH_CACHE:
      return SyncCard(*context);
    case IOCTL_DISK_GET_SECTOR_ADDR:
      // outSize must hold exactly one address for each whole sector number in the input.
      if (!hasIn || !hasOut || outSize != inSize / sizeof(std::uint32_t) * sizeof(std::uintptr_t)) break;
      return GetSectorAddresses(*context, in, inSize, out);
    default:
      break;
  }
  // Every check that broke out of the switch, and every unknown code, ends here.
  return Fail(platform::ERROR_INVALID_PARAMETER);
}

}  // namespace cryptdisk
