/*
 * Implements StorageClient on top of the device host: each public call builds a host_protocol
 * request, sends it through Call on the client's single connection, and copies the JSON answer
 * into the device's records or returns its handle. Call holds mutex_ for the whole exchange, so
 * calls from several threads take turns on the connection. Failures surface as the thread's last
 * error, set here for bad records or arguments or taken from the host's error answer.
 * DeviceIoControl turns disk requests into GetDiskInfo, or into Transfer, which gathers or
 * scatters the caller's buffers and moves them in bounded chunks.
 */
#include "platform/devhost/StorageApi.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/devhost/Base64.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/devhost/HostProtocol.h"
#include "platform/devhost/JsonMessages.h"

namespace platform {

namespace protocol = host_protocol;
using storage::DISK_INFO;
using storage::SG_REQ;

namespace {

// Copies the UTF-8 text into a fixed field, cut to fit, always ending with a zero character.
template <std::size_t N>
void CopyName(char16_t (&field)[N], const nlohmann::json& text) {
  // N - 1 leaves room for the terminator: a 40-unit name put into szStoreName[32] keeps 31 units
  // and a zero.
  const std::u16string name = Utf8ToUtf16(text.get<std::string>());
  const std::size_t length = std::min(name.size(), N - 1);
  std::copy_n(name.begin(), length, field);
  // The rest of the field is zeroed so no earlier contents follow the name.
  std::fill(field + length, field + N, u'\0');
}

void FillStoreInfo(STOREINFO& info, const nlohmann::json& store) {
  CopyName(info.szDeviceName, store.at("device"));
  CopyName(info.szStoreName, store.at("name"));
  CopyName(info.szProfileName, store.at("profile"));
  info.snNumSectors = store.at("sectors").get<std::uint64_t>();
  info.dwBytesPerSector = store.at("bytesPerSector").get<std::uint32_t>();
  info.dwPartitionCount = store.at("partitions").get<std::uint32_t>();
  info.dwMountCount = store.at("mounted").get<std::uint32_t>();
}

void FillPartitionInfo(PARTINFO& info, const nlohmann::json& partition) {
  CopyName(info.szPartitionName, partition.at("name"));
  CopyName(info.szFileSys, partition.at("fileSystem"));
  CopyName(info.szVolumeName, partition.at("volume"));
  info.snNumSectors = partition.at("sectors").get<std::uint64_t>();
  // The mounted attribute is the only bit set; every other bit stays zero.
  info.dwAttributes = partition.at("mounted").get<bool>() ? PARTITION_ATTRIBUTE_MOUNTED : 0;
  info.bPartType = partition.at("type").get<std::uint8_t>();
}

template <typename Info>
bool IsValidRecord(const Info* info) {
  // The size must match exactly; a record that is shorter or longer is refused before any call is
  // made.
  if (info != nullptr && info->cbSize == sizeof(Info)) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

bool IsTransferCode(std::uint32_t code, bool& write) {
  // `write` is set for every code, but it matters only when the function returns true.
  write = code == storage::DISK_IOCTL_WRITE || code == storage::IOCTL_DISK_WRITE;
  return write || code == storage::DISK_IOCTL_READ || code == storage::IOCTL_DISK_READ;
}

}  // namespace

std::optional<nlohmann::json> StorageClient::Call(const nlohmann::json& request) {
  std::lock_guard lock(mutex_);
  // One connection for the client's life: its handles live on it. A host that went away took
  // them along; a new connection then finds them unknown.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // At most two passes: if sending or receiving fails, the connection is dropped and the second
    // pass connects again once.
    if (!connection_) {
      ipc::IpcResult<ipc::Connection> made = ipc::Connection::Connect(DeviceHostClient::SocketPath(device_));
      // When nothing listens, the host is started and one more connection is tried.
      if (!made && DeviceHostClient(device_).EnsureRunning()) {
        made = ipc::Connection::Connect(DeviceHostClient::SocketPath(device_));
      }
      // Giving up here leads to ERROR_FILE_NOT_FOUND below.
      if (!made) break;
      connection_ = std::move(*made);
    }
    if (SendJson(*connection_, request)) {
      if (std::optional<nlohmann::json> answer = ReceiveJson(*connection_)) {
        protocol::HostResult<nlohmann::json> read = protocol::ReadAnswer(std::move(answer));
        // The host answered, so an error answer is final: its code becomes the thread's last error
        // and no retry follows.
        if (read) return std::move(*read);
        SetLastError(read.error().lastError);
        return std::nullopt;
      }
    }
    // The next pass, or the next call, makes a fresh connection.
    connection_.reset();
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return std::nullopt;
}

bool StorageClient::CallOk(const nlohmann::json& request) { return Call(request).has_value(); }

StorageHandle StorageClient::FindFirstStore(STOREINFO* info) {
  if (!IsValidRecord(info)) return kInvalidStorageHandle;
  const std::optional<nlohmann::json> answer = Call(protocol::Request(protocol::kFindFirstStore));
  if (!answer) return kInvalidStorageHandle;
  FillStoreInfo(*info, answer->at("store"));
  return answer->at("handle").get<StorageHandle>();
}

bool StorageClient::FindNextStore(StorageHandle search, STOREINFO* info) {
  if (!IsValidRecord(info)) return false;
  const std::optional<nlohmann::json> answer = Call(protocol::Request(protocol::kFindNextStore, {{"handle", search}}));
  if (!answer) return false;
  FillStoreInfo(*info, answer->at("store"));
  return true;
}

bool StorageClient::FindCloseStore(StorageHandle search) {
  return CallOk(protocol::Request(protocol::kFindCloseStore, {{"handle", search}}));
}

StorageHandle StorageClient::FindFirstPartition(StorageHandle store, PARTINFO* info) {
  if (!IsValidRecord(info)) return kInvalidStorageHandle;
  const std::optional<nlohmann::json> answer = Call(protocol::Request(protocol::kFindFirstPartition, {{"store", store}}));
  if (!answer) return kInvalidStorageHandle;
  FillPartitionInfo(*info, answer->at("partition"));
  return answer->at("handle").get<StorageHandle>();
}

bool StorageClient::FindNextPartition(StorageHandle search, PARTINFO* info) {
  if (!IsValidRecord(info)) return false;
  const std::optional<nlohmann::json> answer = Call(protocol::Request(protocol::kFindNextPartition, {{"handle", search}}));
  if (!answer) return false;
  FillPartitionInfo(*info, answer->at("partition"));
  return true;
}

bool StorageClient::FindClosePartition(StorageHandle search) {
  return CallOk(protocol::Request(protocol::kFindClosePartition, {{"handle", search}}));
}

StorageHandle StorageClient::OpenStore(std::u16string_view deviceName) {
  const std::optional<nlohmann::json> answer =
      Call(protocol::Request(protocol::kOpenStore, {{"device", Utf16ToUtf8(deviceName)}}));
  // On failure Call has already set the last error.
  return answer ? answer->at("handle").get<StorageHandle>() : kInvalidStorageHandle;
}

StorageHandle StorageClient::OpenPartition(StorageHandle store, std::u16string_view partitionName) {
  const std::optional<nlohmann::json> answer =
      Call(protocol::Request(protocol::kOpenPartition, {{"store", store}, {"name", Utf16ToUtf8(partitionName)}}));
  return answer ? answer->at("handle").get<StorageHandle>() : kInvalidStorageHandle;
}

bool StorageClient::GetStoreInfo(StorageHandle store, STOREINFO* info) {
  if (!IsValidRecord(info)) return false;
  const std::optional<nlohmann::json> answer = Call(protocol::Request(protocol::kGetStoreInfo, {{"handle", store}}));
  if (!answer) return false;
  FillStoreInfo(*info, answer->at("store"));
  return true;
}

bool StorageClient::GetPartitionInfo(StorageHandle partition, PARTINFO* info) {
  if (!IsValidRecord(info)) return false;
  const std::optional<nlohmann::json> answer = Call(protocol::Request(protocol::kGetPartitionInfo, {{"handle", partition}}));
  if (!answer) return false;
  FillPartitionInfo(*info, answer->at("partition"));
  return true;
}

bool StorageClient::MountPartition(StorageHandle partition) {
  return CallOk(protocol::Request(protocol::kMountPartition, {{"handle", partition}}));
}

bool StorageClient::DismountPartition(StorageHandle partition) {
  return CallOk(protocol::Request(protocol::kDismountPartition, {{"handle", partition}}));
}

bool StorageClient::CloseHandle(StorageHandle handle) {
  return CallOk(protocol::Request(protocol::kCloseStoreHandle, {{"handle", handle}}));
}

bool StorageClient::GetDiskInfo(StorageHandle partition, DISK_INFO& info) {
  const std::optional<nlohmann::json> answer = Call(protocol::Request(protocol::kGetDiskInfo, {{"handle", partition}}));
  if (!answer) return false;
  const auto sectors = answer->at("sectors").get<std::uint64_t>();
  info = DISK_INFO{};
  // DISK_INFO keeps a 32-bit sector count, so a larger count is clamped: 5,000,000,000 sectors are
  // reported as 4,294,967,295.
  info.di_total_sectors = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, UINT32_MAX));
  info.di_bytes_per_sect = answer->at("bytesPerSector").get<std::uint32_t>();
  return true;
}

bool StorageClient::DeviceIoControl(StorageHandle partition, std::uint32_t code, void* in, std::uint32_t inSize,
                                    void* out, std::uint32_t outSize, std::uint32_t* /*bytesReturned*/) {
  if (code == storage::DISK_IOCTL_GETINFO || code == storage::IOCTL_DISK_GETINFO) {
    // DISK_IOCTL_GETINFO takes the record in the input buffer, IOCTL_DISK_GETINFO in the output
    // buffer.
    void* const record = code == storage::DISK_IOCTL_GETINFO ? in : out;
    const std::uint32_t recordSize = code == storage::DISK_IOCTL_GETINFO ? inSize : outSize;
    if (record == nullptr || recordSize != sizeof(DISK_INFO)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    DISK_INFO info{};
    if (!GetDiskInfo(partition, info)) return false;
    // The caller's record is written only after the host has answered.
    std::memcpy(record, &info, sizeof(info));
    return true;
  }
  bool write = false;
  // inSize must at least cover the fields before sr_sglist, so sr_num_sg can be read before the
  // list's length is checked.
  if (!IsTransferCode(code, write) || in == nullptr || inSize < offsetof(SG_REQ, sr_sglist)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  auto& request = *static_cast<SG_REQ*>(in);
  // The count is capped at MAX_SG_BUF here; a larger count passes this check but Transfer then
  // refuses it.
  if (inSize < storage::ScatterGatherRequestSize(std::min(request.sr_num_sg, storage::MAX_SG_BUF))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const bool done = Transfer(partition, write, request);
  // The outcome is also written back into the request's status field.
  request.sr_status = done ? ERROR_SUCCESS : GetLastError();
  return done;
}

// The buffers are one stream of whole sectors from sr_start on. It moves in calls of at most
// kMaxTransferBytes; a write split that way is not atomic, as on a disk.
bool StorageClient::Transfer(StorageHandle partition, bool write, SG_REQ& request) {
  const auto fail = [](std::uint32_t error) {
    SetLastError(error);
    return false;
  };
  if (request.sr_num_sg == 0 || request.sr_num_sg > storage::MAX_SG_BUF || request.sr_num_sec == 0) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < request.sr_num_sg; ++i) {
    const storage::SG_BUF& buffer = request.sr_sglist[i];
    // A null buffer is allowed only with zero length, so it adds nothing to the stream.
    if (buffer.sb_buf == nullptr && buffer.sb_len != 0) return fail(ERROR_INVALID_PARAMETER);
    total += buffer.sb_len;
  }
  // The sector size is derived: buffers of 1024 and 512 bytes with sr_num_sec 3 give 512-byte
  // sectors; 1537 bytes over 3 sectors are refused.
  if (total == 0 || total % request.sr_num_sec != 0) return fail(ERROR_INVALID_PARAMETER);
  const std::uint64_t sectorBytes = total / request.sr_num_sec;

  // Gather for a write; a read fills the stream, then scatters it.
  std::vector<std::byte> stream;
  stream.reserve(static_cast<std::size_t>(total));
  if (write) {
    for (std::uint32_t i = 0; i < request.sr_num_sg; ++i) {
      const auto* bytes = reinterpret_cast<const std::byte*>(request.sr_sglist[i].sb_buf);
      stream.insert(stream.end(), bytes, bytes + request.sr_sglist[i].sb_len);
    }
  } else {
    // A read zero-fills the whole stream up front so each answer can be copied in at its own
    // offset.
    stream.resize(static_cast<std::size_t>(total));
  }

  // At least one sector per call, so a sector larger than kMaxTransferBytes still moves, one per
  // call.
  const std::uint64_t sectorsPerCall = std::max<std::uint64_t>(1, protocol::kMaxTransferBytes / sectorBytes);
  for (std::uint64_t done = 0; done < request.sr_num_sec;) {
    const std::uint64_t count = std::min<std::uint64_t>(sectorsPerCall, request.sr_num_sec - done);
    const std::size_t offset = static_cast<std::size_t>(done * sectorBytes);
    const std::size_t bytes = static_cast<std::size_t>(count * sectorBytes);
    // Each chunk starts where the last ended: sr_start 100, 300 sectors at 128 per call give calls
    // at 100, 228 and 356 (the last for 44 sectors).
    nlohmann::json call{{"handle", partition}, {"start", request.sr_start + done}, {"count", count}};
    if (write) {
      call[protocol::kCallField] = protocol::kWriteSectors;
      call["data"] = EncodeBase64(std::span(stream).subspan(offset, bytes));
      // A failed chunk stops the write at once; chunks already sent stay written.
      if (!CallOk(call)) return false;
    } else {
      call[protocol::kCallField] = protocol::kReadSectors;
      // The byte count is sent so the host knows how much the answer must hold.
      call["bytes"] = bytes;
      const std::optional<nlohmann::json> answer = Call(call);
      if (!answer) return false;
      const std::optional<std::vector<std::byte>> data = DecodeBase64(answer->at("data").get<std::string>());
      // A decoded chunk of any other size fails the read; the caller's buffers are untouched,
      // since scattering waits until every chunk has arrived.
      if (!data || data->size() != bytes) return fail(ERROR_READ_FAULT);
      std::copy(data->begin(), data->end(), stream.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    done += count;
  }
  if (!write) {
    // The stream is scattered in list order, each buffer taking the next sb_len bytes.
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < request.sr_num_sg; ++i) {
      std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), request.sr_sglist[i].sb_len,
                  reinterpret_cast<std::byte*>(request.sr_sglist[i].sb_buf));
      at += request.sr_sglist[i].sb_len;
    }
  }
  return true;
}

}  // namespace platform
