#include "tools/velnorctl/StorageCardCommands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/CardEngine.h"
#include "platform/core/Text.h"
#include "platform/core/UniqueFd.h"
#include "platform/core/Win32Errors.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/devhost/StorageApi.h"
#include "platform/files/DiskSpace.h"
#include "platform/storage/device/ImageFileDevice.h"
#include "platform/storage/device/PartitionView.h"
#include "platform/storage/disk/Mbr.h"
#include "platform/storage/fat/FatVolume.h"
#include "platform/storage/fat/Formatter.h"
#include "platform/storage/fat/LongName.h"
#include "tools/velnorctl/CommandLine.h"

namespace velnorctl {
namespace {

namespace fs = std::filesystem;
namespace fat = platform::storage::fat;
using platform::EqualsNoCase;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

constexpr std::uint32_t kMaxMegabytes = 32768;
constexpr std::uint64_t kMegabyte = 1u << 20;
constexpr std::uint32_t kSectorSize = 512;
// The store calls' records carry a volume name ("\NAME") of at most 31 characters.
constexpr std::size_t kMaxNameLength = 30;
// The card manager keeps the cards of main memory in this root folder; a volume mounted there
// would hide them.
constexpr std::u16string_view kProductFolder = u"Velnor";
constexpr std::u16string_view kImageProfile = u"SDMemory";

constexpr const char* kUnusableNameText =
    "A storage card name has 1 to 30 characters, none of \\ / : * ? \" < > | nor a control character, "
    "does not end in a dot or a blank, and is not \"Velnor\".";

std::uint64_t SectorsOf(std::uint32_t megabytes) { return megabytes * kMegabyte / kSectorSize; }

std::string MegabytesText(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / static_cast<double>(kMegabyte));
  return text;
}

std::string TypeText(fat::FatType type) { return "FAT" + std::to_string(static_cast<int>(type)); }

bool IsUsableName(std::u16string_view name) {
  return name.size() <= kMaxNameLength && fat::ValidateName(name).ok() && !EqualsNoCase(name, kProductFolder);
}

std::u16string ImageNameOf(const fs::path& image) { return Utf8ToUtf16(image.stem().string()); }

// The storage card images in stores/, in name order.
std::vector<fs::path> Images(const platform::Device& device) {
  std::error_code error;
  std::vector<fs::path> images;
  for (const fs::directory_entry& entry : fs::directory_iterator(device.stores(), error)) {
    if (entry.is_regular_file(error) && entry.path().extension() == ".img") images.push_back(entry.path());
  }
  std::sort(images.begin(), images.end());
  return images;
}

// The image of that storage card, its name compared without regard to case as the device does.
std::optional<fs::path> ImageNamed(const platform::Device& device, std::u16string_view name) {
  for (const fs::path& image : Images(device)) {
    if (EqualsNoCase(ImageNameOf(image), name)) return image;
  }
  return std::nullopt;
}

bool RootHas(const platform::Device& device, std::u16string_view name) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(device.root(), error)) {
    if (EqualsNoCase(Utf8ToUtf16(entry.path().filename().string()), name)) return true;
  }
  return false;
}

// A new or deleted name in stores/ lasts only once the folder itself reaches the disk.
bool SyncFolder(const fs::path& folder) {
  const platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd && ::fsync(fd.get()) == 0;
}

// The whole megabytes a volume of this type can have, as the formatter lays it out.
std::optional<std::pair<std::uint32_t, std::uint32_t>> MegabytesFor(fat::FatType type) {
  fat::FormatOptions options;
  options.type = type;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> range;
  for (std::uint32_t megabytes = 1; megabytes <= kMaxMegabytes; ++megabytes) {
    if (!fat::PlanFormat(SectorsOf(megabytes), kSectorSize, options)) continue;
    if (!range) range.emplace(megabytes, megabytes);
    range->second = megabytes;
  }
  return range;
}

// A new image under a name the host takes for none (it does not end in .img); gone when this
// ends, so a failed or interrupted add leaves no image behind.
class PartialImage {
 public:
  explicit PartialImage(fs::path path) : path_(std::move(path)) {}
  ~PartialImage() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  PartialImage(const PartialImage&) = delete;
  PartialImage& operator=(const PartialImage&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

int Add(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  std::optional<std::uint32_t> megabytes;
  std::optional<fat::FatType> type;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--size" && i + 1 < args.size()) {
      megabytes = ParseNumber(args[++i]);
      if (!megabytes) return Fail("The size must be a whole number of megabytes.");
    } else if (args[i] == "--fat" && i + 1 < args.size()) {
      const std::string& bits = args[++i];
      if (bits == "12") {
        type = fat::FatType::Fat12;
      } else if (bits == "16") {
        type = fat::FatType::Fat16;
      } else if (bits == "32") {
        type = fat::FatType::Fat32;
      } else {
        return Fail("The FAT type must be 12, 16 or 32 (--fat).");
      }
    } else {
      return Usage();
    }
  }
  const std::string& nameText = args[0];
  const std::u16string name = Utf8ToUtf16(nameText);
  if (!IsUsableName(name)) return Fail(kUnusableNameText);
  if (!megabytes || *megabytes == 0 || *megabytes > kMaxMegabytes) {
    return Fail("The size must be from 1 to " + std::to_string(kMaxMegabytes) + " MB (--size MB).");
  }

  const engine::CardEngine engine;
  const platform::Device& device = engine.device;
  if (ImageNamed(device, name)) return Fail("A storage card named " + nameText + " exists already.");
  if (RootHas(device, name)) return Fail("The name " + nameText + " is taken by a folder in the device's root.");
  if (engine.cardList.FindCard(name)) {
    return Fail("A card named " + nameText + " is listed: it is mounted at the folder of that name.");
  }

  fat::FormatOptions options;
  options.type = type;
  if (!fat::PlanFormat(SectorsOf(*megabytes), kSectorSize, options)) {
    const auto range = type ? MegabytesFor(*type) : std::nullopt;
    if (!range) return Fail("No FAT volume can have " + std::to_string(*megabytes) + " MB.");
    return Fail(TypeText(*type) + " cannot hold " + std::to_string(*megabytes) + " MB: a " + TypeText(*type) +
                " storage card has from " + std::to_string(range->first) + " to " + std::to_string(range->second) +
                " MB.");
  }

  // Made and formatted aside, then given its name in one step: the host never meets a
  // half-made image, and an image of that name made meanwhile is never replaced.
  const fs::path image = device.stores() / (nameText + ".img");
  const PartialImage partial(device.stores() / ("." + nameText + "." + std::to_string(::getpid()) + ".new"));
  {
    auto created = platform::storage::ImageFileDevice::Create(partial.path(), *megabytes * kMegabyte, kSectorSize);
    if (!created) {
      return Fail("The storage card image could not be made: " + std::string(platform::storage::Describe(created.error())) + ".");
    }
    if (const auto formatted = fat::FormatVolume(**created, options); !formatted) {
      return Fail("The storage card could not be formatted: " + std::string(platform::storage::Describe(formatted.error())) + ".");
    }
  }
  if (::link(partial.path().c_str(), image.c_str()) != 0) {
    if (errno == EEXIST) return Fail("A storage card named " + nameText + " exists already.");
    return Fail("The storage card image could not be named " + image.string() + ": " + std::strerror(errno) + ".");
  }
  std::error_code ignored;
  fs::remove(partial.path(), ignored);
  if (!SyncFolder(device.stores())) return Fail("The storage card image could not be written: " + std::string(std::strerror(errno)) + ".");

  const platform::DeviceHostClient host(device);
  if (host.IsRunning()) {
    const auto attached = host.AttachStoreImage(name);
    if (!attached) {
      // Whatever refused it, the host has not attached it: nothing of it is kept.
      fs::remove(image, ignored);
      SyncFolder(device.stores());
      return Fail("The storage card " + nameText + " was not added: " + attached.error().text + ".");
    }
  }
  std::printf("%s\n", (device.root() / nameText).c_str());
  return 0;
}

// What one line of the list says of a storage card.
struct Figures {
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> freeBytes;
  std::string type = "?";
  std::string device = "-";  // the store's device name while attached
  bool mounted = false;
};

// Read from the image itself, for one whose volume no host has mounted: read-only, so nothing
// of it changes.
void ReadImage(const fs::path& image, Figures& figures) {
  auto opened = platform::storage::ImageFileDevice::Open(image, platform::storage::ImageFileDevice::Access::ReadOnly);
  if (!opened) return;
  const std::shared_ptr<platform::storage::BlockDevice> disk = std::move(*opened);
  if (figures.bytes == 0) figures.bytes = disk->sectorCount() * disk->sectorSize();
  const auto location = platform::storage::LocateVolume(*disk);
  if (!location || location->sectorCount == 0) return;
  auto partition = platform::storage::PartitionView::Create(disk, location->firstSector, location->sectorCount);
  if (!partition) return;
  fat::MountOptions options;
  options.readOnly = true;
  auto volume = fat::FatVolume::Mount(std::move(*partition), options);
  if (!volume) return;
  if (const auto stats = (*volume)->Stats()) {
    figures.type = TypeText(stats->type);
    figures.freeBytes = static_cast<std::uint64_t>(stats->freeClusters) * stats->bytesPerCluster;
  }
  (void)(*volume)->Unmount();
}

template <typename Record>
Record NewRecord() {
  Record record{};
  record.cbSize = sizeof(Record);
  return record;
}

// The storage card images a running host has attached, by name folded to one case. No host
// runs: none.
std::map<std::u16string, Figures> AttachedImages(const platform::Device& device) {
  std::map<std::u16string, Figures> attached;
  if (!platform::DeviceHostClient(device).IsRunning()) return attached;
  using platform::UniqueStorageHandle;
  platform::StorageClient client(device);
  platform::STOREINFO store = NewRecord<platform::STOREINFO>();
  const UniqueStorageHandle search(client, client.FindFirstStore(&store), UniqueStorageHandle::Kind::StoreSearch);
  for (bool found = search.isValid(); found; found = client.FindNextStore(search.get(), &store)) {
    if (std::u16string_view(store.szProfileName) != kImageProfile) continue;
    Figures figures;
    figures.bytes = store.snNumSectors * store.dwBytesPerSector;
    figures.device = Utf16ToUtf8(store.szDeviceName);
    const UniqueStorageHandle opened(client, client.OpenStore(store.szDeviceName));
    platform::PARTINFO partition = NewRecord<platform::PARTINFO>();
    const UniqueStorageHandle partitions(
        client, opened.isValid() ? client.FindFirstPartition(opened.get(), &partition) : platform::kInvalidStorageHandle,
        UniqueStorageHandle::Kind::PartitionSearch);
    if (partitions.isValid() && (partition.dwAttributes & platform::PARTITION_ATTRIBUTE_MOUNTED) != 0) {
      // As any program sees the mounted volume: its own file system counts the free clusters.
      if (const auto space = platform::GetDiskFreeSpaceEx(device, partition.szVolumeName)) {
        figures.mounted = true;
        figures.freeBytes = space->totalFreeBytes;
        if (partition.szFileSys[0] != u'\0') figures.type = Utf16ToUtf8(partition.szFileSys);
      }
    }
    attached.emplace(platform::FoldCase(store.szStoreName), figures);
  }
  return attached;
}

int List() {
  const platform::Device& device = platform::ThisDevice();
  const std::map<std::u16string, Figures> attached = AttachedImages(device);
  for (const fs::path& image : Images(device)) {
    const auto found = attached.find(platform::FoldCase(ImageNameOf(image)));
    Figures figures = found != attached.end() ? found->second : Figures{};
    if (!figures.mounted) ReadImage(image, figures);
    std::printf("%-30s %10s %10s free  %-5s  %s\n", image.stem().c_str(), MegabytesText(figures.bytes).c_str(),
                figures.freeBytes ? MegabytesText(*figures.freeBytes).c_str() : "?", figures.type.c_str(),
                figures.device.c_str());
  }
  return 0;
}

int Remove(const std::string& nameText, bool yesGiven) {
  const platform::Device& device = platform::ThisDevice();
  const std::optional<fs::path> image = ImageNamed(device, Utf8ToUtf16(nameText));
  if (!image) return Fail("No storage card named " + nameText + ".");
  // Every file on the storage card goes with its image.
  if (!Confirmed(u"Remove the storage card " + ImageNameOf(*image) + u" and every file on it?", yesGiven)) {
    return Fail("Not removed (--yes removes without asking).");
  }
  // Through a host even when none runs: one starting meanwhile would attach the image just as
  // it is deleted, and only the host knows which cards lie on it.
  const platform::DeviceHostClient host(device);
  if (!host.EnsureRunning()) return Fail("The device host did not start.");
  const std::string name = image->stem().string();
  const auto detached = host.DetachStoreImage(ImageNameOf(*image));
  if (!detached) return Fail("The storage card " + name + " was not removed: " + detached.error().text + ".");
  std::error_code error;
  if (!fs::remove(*image, error) && error) {
    return Fail("The storage card image " + image->string() + " could not be deleted: " + error.message() + ".");
  }
  SyncFolder(device.stores());
  return 0;
}

}  // namespace

int StorageCard(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "add") return Add(rest);
  if (args[0] == "list") return rest.empty() ? List() : Usage();
  if (args[0] == "remove") {
    const bool yesGiven = rest.size() == 2 && rest[1] == "--yes";
    return rest.size() == 1 || yesGiven ? Remove(rest[0], yesGiven) : Usage();
  }
  return Usage();
}

}  // namespace velnorctl
