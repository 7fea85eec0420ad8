// Our file system against the peers: images made by mkfs.fat and written by mtools are read by
// us; what we write passes fsck.fat and reads back byte for byte through mtools.
#include <gtest/gtest.h>

#include "platform/core/Text.h"
#include "platform/storage/fat/FatVolume.h"
#include "tests/storage/StorageTestSupport.h"

namespace storage_test {
namespace {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;
using platform::storage::fat::FatType;
using platform::storage::fat::FatVolume;

// One image setting: fatBits and kib go to MakePeerImage, and options are handed on as extra
// mkfs.fat arguments, here "-s" with a sectors-per-cluster count.
struct PeerImage {
  int fatBits;
  std::uint32_t kib;
  std::vector<std::string> options;
};

// Small clusters on FAT16 and FAT32, so chains are long and cross many FAT sectors.
const PeerImage kPeerImages[] = {
    {12, 4096, {}},
    {16, 32768, {"-s", "2"}},
    {32, 40000, {"-s", "1"}},
};

// Each test gets its own Scratch and builds a fresh image from the current parameter, so no test
// sees another's writes.
class PeerImages : public ::testing::TestWithParam<PeerImage> {
 protected:
  std::filesystem::path MakeImage() {
    return scratch_.MakePeerImage("peer.img", GetParam().fatBits, GetParam().kib, GetParam().options);
  }
  Scratch scratch_;
};

// One file to create. Its path is the spelling our API gets, and mtoolsPath is used for mtools
// only when it is not empty.
struct FileCase {
  std::string path;  // UTF-8, "/" between names
  std::size_t size;
  std::string mtoolsPath = {};  // when mtools needs another spelling: it takes [ ] as a pattern
};

// The sizes sit at and around the 512- and 4096-byte boundaries (0, 1, 511, 512, 1025, 4097), plus
// 70000 for a chain of many clusters. Parent folders must already exist: the test makes them
// first.
const FileCase kFiles[] = {
    {"empty.txt", 0},
    {"README.TXT", 1},
    {"readme2.txt", 511},
    {"A Long File Name With Spaces.document", 512},
    {"Folder One/Nested Folder/deep file.bin", 70000},
    {"Folder One/Grüße aus Köln.txt", 3000},
    {"Folder One/Nested Folder/x.y.z.tar.gz", 1025},
    {"Folder One/Nested Folder/Mixed.Case", 4097},
    {"UPPER/lower.txt", 17},
    {"UPPER/a+b=c;d[1].txt", 33, "UPPER/a+b=c;d?1?.txt"},
};

// The volume lives in an inner scope, so it is flushed and destroyed before fsck.fat and mtools
// open the same image file.
TEST_P(PeerImages, WhatWeWritePassesFsckAndReadsBackThroughMtools) {
  const auto image = MakeImage();
  // A fixed seed makes the contents the same on every run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::vector<std::vector<std::byte>> contents;
  {
    auto volume = FatVolume::Mount(OpenImage(image));
    ASSERT_TRUE(IsOk(volume));
    // Parents come before children: "Folder One" must exist before "Folder One/Nested Folder".
    for (const char* folder : {"Folder One", "Folder One/Nested Folder", "UPPER"}) {
      ASSERT_TRUE(IsOk((*volume)->MakeDirectory(Utf8ToUtf16(folder)))) << folder;
    }
    for (const FileCase& file : kFiles) {
      // contents[i] belongs to kFiles[i]; the read-back loop below pairs them by index.
      contents.push_back(RandomBytes(random, file.size));
      ASSERT_TRUE(IsOk(WriteWhole(**volume, Utf8ToUtf16(file.path), contents.back()))) << file.path;
    }
    ASSERT_TRUE(IsOk((*volume)->Flush()));
  }
  const ToolResult check = scratch_.Check(image);
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  for (std::size_t i = 0; i < std::size(kFiles); ++i) {
    // The bracketed name is asked for as "d?1?", because mtools would otherwise take [1] as a
    // character class.
    const std::string& path = kFiles[i].mtoolsPath.empty() ? kFiles[i].path : kFiles[i].mtoolsPath;
    const ToolResult read = scratch_.MtoolsRead(image, path);
    ASSERT_EQ(read.exitCode, 0) << kFiles[i].path << ": " << read.errors;
    EXPECT_EQ(read.output, Text(contents[i])) << kFiles[i].path;
  }
  const ToolResult listing = scratch_.MtoolsList(image, "Folder One");
  EXPECT_NE(listing.output.find("Grüße aus Köln.txt"), std::string::npos) << listing.output;
  EXPECT_NE(listing.output.find("Nested Folder"), std::string::npos) << listing.output;
  // 8.3 names that fit keep no long name: mtools shows them as they were written.
  const ToolResult root = scratch_.MtoolsList(image, "");
  EXPECT_NE(root.output.find("README   TXT"), std::string::npos) << root.output;
  EXPECT_NE(root.output.find("readme2  txt"), std::string::npos) << root.output;
}

// The reverse direction: mtools builds the tree and the files, then we mount and read them.
TEST_P(PeerImages, WhatMtoolsWritesWeRead) {
  const auto image = MakeImage();
  std::mt19937 random(11);
  const std::vector<std::byte> big = RandomBytes(random, 150000);
  const std::vector<std::byte> small = Bytes("hello from mtools\n");
  SaveImage(big, scratch_.Path("big.bin"));
  SaveImage(small, scratch_.Path("small.txt"));
  const std::string img = image.string();
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"mmd", "-i", img, "::Photos"},
           {"mmd", "-i", img, "::Photos/Summer Holiday 2007"},
           {"mcopy", "-i", img, scratch_.Path("big.bin").string(), "::Photos/Summer Holiday 2007/Beach Panorama.raw"},
           {"mcopy", "-i", img, scratch_.Path("small.txt").string(), "::notes.txt"},
           {"mcopy", "-i", img, scratch_.Path("small.txt").string(), "::Photos/Übersicht.txt"},
       }) {
    const ToolResult done = scratch_.Run(command);
    // Any failing mtools command stops the test, since every later read depends on it.
    ASSERT_EQ(done.exitCode, 0) << command[0] << " " << command.back() << ": " << done.errors;
  }
  auto volume = FatVolume::Mount(OpenImage(image));
  ASSERT_TRUE(IsOk(volume));
  // The mixed case and the backslashes show that lookup ignores case and takes "\" as a separator.
  auto read = ReadWhole(**volume, u"photos\\SUMMER HOLIDAY 2007\\beach panorama.RAW");
  ASSERT_TRUE(IsOk(read));
  EXPECT_EQ(*read, big);
  read = ReadWhole(**volume, u"NOTES.TXT");
  ASSERT_TRUE(IsOk(read));
  EXPECT_EQ(*read, small);
  // "übersicht" finds "Übersicht.txt", so case folding covers the non-ASCII letter too.
  read = ReadWhole(**volume, u"Photos/übersicht.txt");
  ASSERT_TRUE(IsOk(read));
  EXPECT_EQ(*read, small);

  auto listing = (*volume)->List(u"Photos");
  ASSERT_TRUE(IsOk(listing));
  std::vector<std::string> names;
  for (const auto& info : *listing) names.push_back(Utf16ToUtf8(info.name));
  // Sorting keeps the check independent of directory order. The expected list also shows that List
  // returns neither "." nor "..".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Summer Holiday 2007", "Übersicht.txt"}));
}

// Mixes both writers: mtools creates, we rename the folder into a new parent and rewrite the file,
// then fsck and mtools must agree.
TEST_P(PeerImages, WeChangeWhatMtoolsWroteAndMtoolsSeesIt) {
  const auto image = MakeImage();
  const std::string img = image.string();
  SaveImage(Bytes("first version"), scratch_.Path("v1.txt"));
  ASSERT_EQ(scratch_.Run({"mmd", "-i", img, "::Old Folder"}).exitCode, 0);
  ASSERT_EQ(scratch_.Run({"mcopy", "-i", img, scratch_.Path("v1.txt").string(), "::Old Folder/Document One.txt"}).exitCode, 0);
  {
    auto volume = FatVolume::Mount(OpenImage(image));
    ASSERT_TRUE(IsOk(volume));
    ASSERT_TRUE(IsOk((*volume)->MakeDirectory(u"New Folder")));
    ASSERT_TRUE(IsOk((*volume)->Rename(u"Old Folder", u"New Folder/Moved Folder")));
    auto file = (*volume)->Open(u"New Folder/Moved Folder/document one.txt");
    ASSERT_TRUE(IsOk(file));
    // "first " is 6 bytes, so offset 6 lands on "version". Writing 19 bytes there overwrites its 7
    // bytes and grows the file from 13 to 25 bytes.
    ASSERT_TRUE(IsOk(file->Write(6, Bytes("VERSION, longer now"))));
    ASSERT_TRUE(IsOk(file->Close()));
    ASSERT_TRUE(IsOk((*volume)->Flush()));
  }
  const ToolResult check = scratch_.Check(image);
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  const ToolResult read = scratch_.MtoolsRead(image, "New Folder/Moved Folder/Document One.txt");
  EXPECT_EQ(read.output, "first VERSION, longer now") << read.errors;
  // mdir must fail on the old path, proving the rename removed the entry rather than copying it.
  EXPECT_NE(scratch_.Run({"mdir", "-i", img, "::Old Folder"}).exitCode, 0);
}

// Each instance is named Fat12, Fat16 or Fat32 after its fatBits.
INSTANTIATE_TEST_SUITE_P(Fat, PeerImages, ::testing::ValuesIn(kPeerImages),
                         [](const auto& test) { return "Fat" + std::to_string(test.param.fatBits); });

}  // namespace
}  // namespace storage_test
