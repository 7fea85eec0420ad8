// The store calls between programs and the device host's storage manager: call names, fields
// and limits that both sides share.
//
// Every answer carries "ok"; a failed call carries "lastError", the device's error code. Stores
// travel as {"device", "name", "profile", "sectors", "bytesPerSector", "partitions", "mounted"},
// partitions as {"name", "volume", "fileSystem", "sectors", "type", "mounted"}, text in UTF-8
// and sector data in base64. Handles are numbers that are valid on the connection that made
// them, until they are closed or the connection ends.
#pragma once

#include <cstddef>

namespace platform::storage_protocol {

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

// The most sector data one read or write call carries; longer requests are split by the client.
// Its base64 form stays well inside the socket's message limit.
inline constexpr std::size_t kMaxTransferBytes = 256 * 1024;

}  // namespace platform::storage_protocol
