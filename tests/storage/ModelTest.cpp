// Thousands of random operations on our file system and on a model of what it should hold,
// compared as they go, on images made by mkfs.fat of each FAT type; fsck.fat checks the result.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "platform/core/Text.h"
#include "platform/storage/fat/FatVolume.h"
#include "tests/storage/StorageTestSupport.h"

namespace storage_test {
namespace {

using namespace platform::storage::fat;
using platform::FoldCase;

constexpr std::size_t kMaxEntries = 60;
constexpr std::size_t kMaxFolders = 12;
constexpr std::size_t kMaxFileBytes = 48 * 1024;
constexpr std::size_t kMaxTotalBytes = 1024 * 1024;

// Names chosen to collide: case variants, shared 8.3 bases, names that fit 8.3 exactly.
const std::u16string kNames[] = {
    u"a.txt", u"A.TXT", u"readme", u"README.txt", u"Data", u"DATA", u"Long File Name One.text",
    u"long file name one.TEXT", u"Long File Name Two.text", u"Long File Name Three.text", u"x y z",
    u"a+b=c.dat", u"\u00DCmlaut \u00E4.txt", u"\u00FCMLAUT \u00C4.TXT", u"\u65E5\u672C", u".hidden", u"v1.2.3.tar",
    u"Photos", u"photos 2007", u"e", u"NAME12345678.ABCD",
};

struct Node {
  bool directory = false;
  std::u16string name;
  std::vector<std::byte> data;
  std::map<std::u16string, Node> children;  // by folded name
};

class Model {
 public:
  Model() { root_.directory = true; }

  Node& root() { return root_; }
  std::size_t entries() const { return Count(root_) - 1; }
  std::size_t bytes() const { return Bytes(root_); }

  // The node at a path of folded names, or nothing.
  Node* Find(const std::vector<std::u16string>& path) {
    Node* node = &root_;
    for (const std::u16string& name : path) {
      auto child = node->children.find(FoldCase(name));
      if (child == node->children.end()) return nullptr;
      node = &child->second;
    }
    return node;
  }

  // Every node's path, folders first found first.
  void Collect(std::vector<std::vector<std::u16string>>& out, bool wantDirectories, const Node& node,
               std::vector<std::u16string>& path) const {
    for (const auto& [key, child] : node.children) {
      path.push_back(child.name);
      if (child.directory == wantDirectories) out.push_back(path);
      if (child.directory) Collect(out, wantDirectories, child, path);
      path.pop_back();
    }
  }

 private:
  static std::size_t Count(const Node& node) {
    std::size_t n = 1;
    for (const auto& [key, child] : node.children) n += Count(child);
    return n;
  }
  static std::size_t Bytes(const Node& node) {
    std::size_t n = node.data.size();
    for (const auto& [key, child] : node.children) n += Bytes(child);
    return n;
  }
  Node root_;
};

std::u16string Join(const std::vector<std::u16string>& path) {
  std::u16string joined;
  for (const std::u16string& name : path) joined += (joined.empty() ? u"" : u"/") + name;
  return joined;
}

bool IsPrefix(const std::vector<std::u16string>& prefix, const std::vector<std::u16string>& path) {
  if (prefix.size() > path.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (FoldCase(prefix[i]) != FoldCase(path[i])) return false;
  }
  return true;
}

class ModelRun {
 public:
  ModelRun(std::shared_ptr<BlockDevice> device, unsigned seed) : device_(std::move(device)), random_(seed) {
    Mount();
  }

  void Mount() {
    volume_.reset();
    auto mounted = FatVolume::Mount(device_);
    ASSERT_TRUE(IsOk(mounted));
    volume_ = *mounted;
  }
  FatVolume& volume() { return *volume_; }

  // One random operation, on both; a disagreement is a test failure.
  void Step(int step) {
    const std::size_t choice = Pick(100);
    const bool crowded = model_.entries() >= kMaxEntries;
    if (choice < 16) return crowded ? DeleteFile(step) : CreateFile(step);
    if (choice < 46) return WriteSomewhere(step);
    if (choice < 53) return Truncate(step);
    if (choice < 68) return RenameSomething(step);
    if (choice < 73) return crowded || Folders() >= kMaxFolders ? RemoveFolder(step) : MakeFolder(step);
    if (choice < 78) return RemoveFolder(step);
    if (choice < 90) return DeleteFile(step);
    return ReadBack(step);
  }

  // Compares the whole tree: names as written, kinds, sizes and contents.
  void CompareAll(int step) {
    CompareFolder(model_.root(), {}, step);
  }

 private:
  std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  const std::u16string& RandomName() { return kNames[Pick(std::size(kNames))]; }
  std::size_t Folders() {
    std::vector<std::vector<std::u16string>> folders;
    std::vector<std::u16string> path;
    model_.Collect(folders, true, model_.root(), path);
    return folders.size();
  }

  std::vector<std::u16string> RandomFolder() {
    std::vector<std::vector<std::u16string>> folders = {{}};
    std::vector<std::u16string> path;
    model_.Collect(folders, true, model_.root(), path);
    return folders[Pick(folders.size())];
  }
  std::optional<std::vector<std::u16string>> RandomEntry(bool wantDirectories) {
    std::vector<std::vector<std::u16string>> found;
    std::vector<std::u16string> path;
    model_.Collect(found, wantDirectories, model_.root(), path);
    if (found.empty()) return std::nullopt;
    return found[Pick(found.size())];
  }

  template <typename T>
  void Expect(const Result<T>& ours, std::optional<StorageError> expected, int step, const char* what,
              const std::u16string& path) {
    EXPECT_EQ(ours.ok(), !expected.has_value()) << "step " << step << " " << what << " " << platform::Utf16ToUtf8(path)
                                                << (ours.ok() ? "" : std::string(": ") + Describe(ours.error()));
    if (expected && !ours.ok()) {
      EXPECT_EQ(ours.error(), *expected) << "step " << step << " " << what << " " << platform::Utf16ToUtf8(path);
    }
  }

  void CreateFile(int step) {
    std::vector<std::u16string> path = RandomFolder();
    Node& folder = *model_.Find(path);
    const std::u16string name = RandomName();
    path.push_back(name);
    const bool exists = folder.children.count(FoldCase(name)) != 0;
    Expect(volume_->Create(Join(path), true), exists ? std::optional(StorageError::AlreadyExists) : std::nullopt, step,
           "create", Join(path));
    if (!exists) folder.children[FoldCase(name)] = Node{false, name, {}, {}};
  }

  void MakeFolder(int step) {
    std::vector<std::u16string> path = RandomFolder();
    Node& folder = *model_.Find(path);
    const std::u16string name = RandomName();
    path.push_back(name);
    const bool exists = folder.children.count(FoldCase(name)) != 0;
    Expect(volume_->MakeDirectory(Join(path)), exists ? std::optional(StorageError::AlreadyExists) : std::nullopt,
           step, "mkdir", Join(path));
    if (!exists) folder.children[FoldCase(name)] = Node{true, name, {}, {}};
  }

  void WriteSomewhere(int step) {
    auto path = RandomEntry(false);
    if (!path) return;
    Node& file = *model_.Find(*path);
    const std::size_t offset = Pick(file.data.size() + 6000);
    const std::size_t length = Pick(9000);
    if (offset + length > kMaxFileBytes || model_.bytes() + offset + length > kMaxTotalBytes + file.data.size()) return;
    const auto data = RandomBytes(random_, length);
    auto opened = volume_->Open(Join(*path));
    Expect(opened, std::nullopt, step, "open", Join(*path));
    if (!opened) return;
    Expect(opened->Write(offset, data), std::nullopt, step, "write", Join(*path));
    Expect(opened->Close(), std::nullopt, step, "close", Join(*path));
    if (length == 0) return;
    if (file.data.size() < offset + length) file.data.resize(offset + length);
    std::copy(data.begin(), data.end(), file.data.begin() + static_cast<std::ptrdiff_t>(offset));
  }

  void Truncate(int step) {
    auto path = RandomEntry(false);
    if (!path) return;
    Node& file = *model_.Find(*path);
    const std::size_t size = Pick(std::min(file.data.size() + 20000, kMaxFileBytes));
    Expect(volume_->Truncate(Join(*path), size), std::nullopt, step, "truncate", Join(*path));
    file.data.resize(size);
  }

  void DeleteFile(int step) {
    auto path = RandomEntry(false);
    if (!path) {
      Expect(volume_->Delete(u"no such file"), StorageError::NotFound, step, "delete", u"no such file");
      return;
    }
    Expect(volume_->Delete(Join(*path)), std::nullopt, step, "delete", Join(*path));
    std::vector<std::u16string> parent(path->begin(), path->end() - 1);
    model_.Find(parent)->children.erase(FoldCase(path->back()));
  }

  void RemoveFolder(int step) {
    auto path = RandomEntry(true);
    if (!path) return;
    const bool empty = model_.Find(*path)->children.empty();
    Expect(volume_->RemoveDirectory(Join(*path)), empty ? std::nullopt : std::optional(StorageError::NotEmpty), step,
           "rmdir", Join(*path));
    if (!empty) return;
    std::vector<std::u16string> parent(path->begin(), path->end() - 1);
    model_.Find(parent)->children.erase(FoldCase(path->back()));
  }

  void RenameSomething(int step) {
    auto source = RandomEntry(Pick(3) == 0);
    if (!source) return;
    std::vector<std::u16string> targetFolder = RandomFolder();
    const std::u16string name = Pick(4) == 0 ? source->back() : RandomName();
    std::vector<std::u16string> target = targetFolder;
    target.push_back(name);
    const std::u16string description = Join(*source) + u" -> " + Join(target);

    std::vector<std::u16string> sourceParent(source->begin(), source->end() - 1);
    Node& from = *model_.Find(sourceParent);
    Node& moving = from.children.at(FoldCase(source->back()));
    Node& to = *model_.Find(targetFolder);
    std::optional<StorageError> expected;
    auto existing = to.children.find(FoldCase(name));
    const bool sameEntry = &from == &to && FoldCase(name) == FoldCase(source->back());
    if (moving.directory && IsPrefix(*source, targetFolder)) {
      expected = StorageError::InvalidArgument;
    } else if (existing != to.children.end() && !sameEntry) {
      if (moving.directory && !existing->second.directory) expected = StorageError::NotADirectory;
      if (!moving.directory && existing->second.directory) expected = StorageError::IsADirectory;
      if (moving.directory && existing->second.directory && !existing->second.children.empty()) {
        expected = StorageError::NotEmpty;
      }
    }
    Expect(volume_->Rename(Join(*source), Join(target)), expected, step, "rename", description);
    if (expected) return;
    Node moved = std::move(moving);
    moved.name = name;
    from.children.erase(FoldCase(source->back()));
    to.children[FoldCase(name)] = std::move(moved);
  }

  void ReadBack(int step) {
    auto path = RandomEntry(false);
    if (!path) return;
    auto read = ReadWhole(*volume_, Join(*path));
    Expect(read, std::nullopt, step, "read", Join(*path));
    if (read) {
      EXPECT_TRUE(*read == model_.Find(*path)->data) << "step " << step << " " << platform::Utf16ToUtf8(Join(*path));
    }
  }

  void CompareFolder(const Node& folder, std::vector<std::u16string> path, int step) {
    auto listing = volume_->List(Join(path));
    ASSERT_TRUE(IsOk(listing)) << "step " << step;
    std::map<std::u16string, FileInfo> ours;
    for (const FileInfo& info : *listing) ours.emplace(FoldCase(info.name), info);
    ASSERT_EQ(ours.size(), folder.children.size()) << "step " << step << " in " << platform::Utf16ToUtf8(Join(path));
    for (const auto& [key, child] : folder.children) {
      auto found = ours.find(key);
      ASSERT_NE(found, ours.end()) << "step " << step << " missing " << platform::Utf16ToUtf8(child.name);
      EXPECT_EQ(found->second.name, child.name) << "step " << step;
      ASSERT_EQ(found->second.isDirectory, child.directory) << "step " << step;
      path.push_back(child.name);
      if (child.directory) {
        CompareFolder(child, path, step);
      } else {
        EXPECT_EQ(found->second.size, child.data.size()) << "step " << step;
        auto read = ReadWhole(*volume_, Join(path));
        ASSERT_TRUE(IsOk(read)) << "step " << step;
        EXPECT_TRUE(*read == child.data) << "step " << step << " " << platform::Utf16ToUtf8(Join(path));
      }
      path.pop_back();
    }
  }

  std::shared_ptr<BlockDevice> device_;
  std::shared_ptr<FatVolume> volume_;
  std::mt19937 random_;
  Model model_;
};

struct ModelCase {
  int fatBits;
  std::uint32_t kib;
  std::vector<std::string> options;
};

class ModelTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelTest, RandomOperationsMatchTheModelAndLeaveAConsistentVolume) {
  Scratch scratch;
  const auto image = scratch.MakePeerImage("model.img", GetParam().fatBits, GetParam().kib, GetParam().options);
  constexpr int kSteps = 8000;
  constexpr auto kTimeLimit = std::chrono::seconds(5);
  const auto started = std::chrono::steady_clock::now();
  {
    ModelRun run(OpenImage(image), static_cast<unsigned>(GetParam().fatBits) * 7919u);
    int step = 0;
    for (; step < kSteps && !::testing::Test::HasFailure(); ++step) {
      run.Step(step);
      if (step % 10 == 9) run.CompareAll(step);
      if (step % 500 == 499) {
        ASSERT_TRUE(IsOk(run.volume().Flush()));
        run.Mount();
      }
      if (std::chrono::steady_clock::now() - started > kTimeLimit) break;
    }
    run.CompareAll(step);
    ASSERT_TRUE(IsOk(run.volume().Flush()));
    RecordProperty("steps", step);
  }
  const ToolResult check = scratch.Check(image);
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
}

INSTANTIATE_TEST_SUITE_P(Fat, ModelTest,
                         ::testing::Values(ModelCase{12, 4096, {"-s", "2"}}, ModelCase{16, 16384, {"-s", "1"}},
                                           ModelCase{32, 40000, {"-s", "1"}}),
                         [](const auto& test) { return "Fat" + std::to_string(test.param.fatBits); });

}  // namespace
}  // namespace storage_test
