// The device host's calls, as its clients and its services both name them, and the one shape of
// its answers.
//
// A request is a JSON object whose "call" names the call, with the arguments beside it. Every
// answer is an object:
//   success  {"ok": true, <the call's fields>}
//   failure  {"ok": false, "error": <the host's text>, "lastError": <the device's error code>}
// Text travels in UTF-8 and sector data in base64. Stores travel as {"device", "name",
// "profile", "sectors", "bytesPerSector", "partitions", "mounted"}, partitions as {"name",
// "volume", "fileSystem", "sectors", "type", "mounted"}. Handles of the store calls are valid on
// the connection that made them, until they are closed or the connection ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/core/Result.h"

namespace platform::host_protocol {

inline constexpr char kCallField[] = "call";

// The device manager and the host itself.
inline constexpr char kActivateDevice[] = "ActivateDevice";      // key -> handle
inline constexpr char kDeactivateDevice[] = "DeactivateDevice";  // handle
inline constexpr char kStatus[] = "Status";                      // -> pid, device, instances
inline constexpr char kStop[] = "Stop";                          // the host stops once it has answered

// The store calls, served by the storage manager.
inline constexpr char kFindFirstStore[] = "FindFirstStore";          // -> handle, store
inline constexpr char kFindNextStore[] = "FindNextStore";            // handle -> store
inline constexpr char kFindCloseStore[] = "FindCloseStore";          // handle
inline constexpr char kOpenStore[] = "OpenStore";                    // device -> handle
inline constexpr char kGetStoreInfo[] = "GetStoreInfo";              // handle -> store
inline constexpr char kFindFirstPartition[] = "FindFirstPartition";  // store -> handle, partition
inline constexpr char kFindNextPartition[] = "FindNextPartition";    // handle -> partition
inline constexpr char kFindClosePartition[] = "FindClosePartition";  // handle
inline constexpr char kOpenPartition[] = "OpenPartition";            // store, name -> handle
inline constexpr char kMountPartition[] = "MountPartition";          // handle
inline constexpr char kDismountPartition[] = "DismountPartition";    // handle
inline constexpr char kGetPartitionInfo[] = "GetPartitionInfo";      // handle -> partition
inline constexpr char kCloseStoreHandle[] = "CloseStoreHandle";      // handle (a store or partition)
inline constexpr char kGetDiskInfo[] = "GetPartitionDiskInfo";       // handle -> sectors, bytesPerSector
inline constexpr char kReadSectors[] = "ReadPartitionSectors";       // handle, start, count, bytes -> data
inline constexpr char kWriteSectors[] = "WritePartitionSectors";     // handle, start, count, data

// Storage card images in stores/ attached and detached while the host runs.
inline constexpr char kAttachStoreImage[] = "AttachStoreImage";  // name -> device
inline constexpr char kDetachStoreImage[] = "DetachStoreImage";  // name

// The most sector data one read or write call carries; longer requests are split by the client.
// Its base64 form stays well inside the socket's message limit.
inline constexpr std::size_t kMaxTransferBytes = 256 * 1024;

// A request for `call`, with its arguments (an object) beside the name.
nlohmann::json Request(std::string_view call, nlohmann::json arguments = nlohmann::json::object());

// The host's side: a success with the call's fields (an object), or a failure with its device
// error code (never ERROR_SUCCESS: that becomes ERROR_INVALID_PARAMETER) and text; without
// text, the code's description.
nlohmann::json Success(nlohmann::json fields = nlohmann::json::object());
nlohmann::json Failure(std::uint32_t lastError, std::string_view error = {});

// What the host answers for a device error code it gives no text of its own.
std::string DescribeError(std::uint32_t lastError);

// Why a call failed, as the client sees it.
struct HostError {
  std::string text;        // the host's own text, or why no answer came
  std::uint32_t lastError;  // the device's error code
};

// A call's outcome: its value, or the error.
template <typename T>
using HostResult = platform::Result<T, HostError>;

// The client's side: a success's fields (the whole answer), or the failure it carries. No
// answer at all (the host could not be reached, or the connection broke) is ERROR_FILE_NOT_FOUND
// with the reason; an answer of another shape is refused as malformed.
HostResult<nlohmann::json> ReadAnswer(std::optional<nlohmann::json> answer);

}  // namespace platform::host_protocol
