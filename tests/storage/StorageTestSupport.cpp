#include "tests/storage/StorageTestSupport.h"

#include <fstream>

#include "platform/storage/device/ImageFileDevice.h"

namespace storage_test {

using platform::storage::ImageFileDevice;

std::filesystem::path Scratch::MakePeerImage(std::string_view name, int fatBits, std::uint32_t kib,
                                             const std::vector<std::string>& extra) const {
  const std::filesystem::path image = Path(name);
  std::filesystem::remove(image);
  std::vector<std::string> arguments = {"mkfs.fat", "-C", "-F", std::to_string(fatBits)};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  arguments.push_back(image.string());
  arguments.push_back(std::to_string(kib));
  const ToolResult made = Run(arguments);
  EXPECT_EQ(made.exitCode, 0) << made.errors;
  return image;
}

ToolResult Scratch::Check(const std::filesystem::path& image) const { return Run({"fsck.fat", "-n", image.string()}); }

ToolResult Scratch::MtoolsRead(const std::filesystem::path& image, std::string_view path) const {
  return Run({"mcopy", "-n", "-i", image.string(), "::" + std::string(path), "-"});
}

ToolResult Scratch::MtoolsList(const std::filesystem::path& image, std::string_view path) const {
  return Run({"mdir", "-a", "-i", image.string(), "::" + std::string(path)});
}

std::shared_ptr<BlockDevice> OpenImage(const std::filesystem::path& image) {
  auto device = ImageFileDevice::Open(image, ImageFileDevice::Access::ReadWrite);
  EXPECT_TRUE(IsOk(device)) << image;
  return device ? std::shared_ptr<BlockDevice>(std::move(*device)) : nullptr;
}

std::shared_ptr<BlockDevice> CreateImage(const std::filesystem::path& image, std::uint64_t bytes) {
  auto device = ImageFileDevice::Create(image, bytes);
  EXPECT_TRUE(IsOk(device)) << image;
  return device ? std::shared_ptr<BlockDevice>(std::move(*device)) : nullptr;
}

void SaveImage(const std::vector<std::byte>& bytes, const std::filesystem::path& image) {
  std::ofstream out(image, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::byte> Bytes(std::string_view text) {
  const auto bytes = std::as_bytes(std::span(text));
  return {bytes.begin(), bytes.end()};
}

std::string Text(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::vector<std::byte> RandomBytes(std::mt19937& random, std::size_t count) {
  std::vector<std::byte> bytes(count);
  for (std::byte& b : bytes) b = static_cast<std::byte>(random() & 0xFF);
  return bytes;
}

Result<std::vector<std::byte>> ReadWhole(platform::storage::fat::FatVolume& volume, std::u16string_view path) {
  auto file = volume.Open(path);
  if (!file) return file.error();
  auto info = file->Stat();
  if (!info) return info.error();
  std::vector<std::byte> bytes(info->size);
  auto read = file->Read(0, bytes);
  if (!read) return read.error();
  bytes.resize(*read);
  return bytes;
}

Status WriteWhole(platform::storage::fat::FatVolume& volume, std::u16string_view path, std::span<const std::byte> data) {
  auto file = volume.Create(path, false);
  if (!file) return file.error();
  if (Status truncated = file->Truncate(0); !truncated) return truncated;
  if (Status written = file->Write(0, data); !written) return written;
  return file->Close();
}

}  // namespace storage_test
