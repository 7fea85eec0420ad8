// The model run: each operation is done on the target and on the model, and the target's answer
// is checked against what the model says it must be.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/Text.h"
#include "tests/storage/ModelChecks.h"

namespace storage_test::model {
namespace {

using checks::Outcome;
using checks::PathOf;
using checks::Where;

using platform::FoldCase;

// At 60 entries, Step turns file creation into deletion.
constexpr std::size_t kMaxEntries = 60;
// At 12 folders, MakeFolder is replaced by RemoveFolder.
constexpr std::size_t kMaxFolders = 12;
using checks::kMaxFileBytes;
// Writes and truncates are skipped if they would push the model's total above 1 MiB.
constexpr std::size_t kMaxTotalBytes = 1024 * 1024;  // outside fill phases the volume keeps room
// Data copies write contents out of this pattern.
constexpr std::size_t kPatternBytes = 64 * 1024;
// The whole tree is compared on steps 9, 19, 29 and so on.
constexpr int kCompareEvery = 10;
// A remount happens on steps 499, 999 and so on.
constexpr int kRemountEvery = 500;
constexpr int kFillEvery = 1000;  // a phase fills at 400 of each thousand steps and frees at 600
// Each long-name directory slot holds 13 UTF-16 units.
constexpr std::uint32_t kLongNameChars = 13;

// One short entry plus one slot per 13 units, rounded up. A 27-unit name needs 1 + 3 = 4 slots,
// and an empty name needs 1.
std::size_t SlotsFor(const std::u16string& name) { return 1 + (name.size() + kLongNameChars - 1) / kLongNameChars; }

// Compares case-folded components. Equal paths count as a prefix, and an empty prefix always
// matches.
bool IsPrefix(const std::vector<std::u16string>& prefix, const std::vector<std::u16string>& path) {
  if (prefix.size() > path.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (FoldCase(prefix[i]) != FoldCase(path[i])) return false;
  }
  return true;
}

// Counts the node itself too, which is why Entries subtracts one for the root.
std::size_t CountNodes(const Node& node) {
  std::size_t n = 1;
  for (const auto& [key, child] : node.children) n += CountNodes(child);
  return n;
}

// Sums the bytes of every file, the filler included.
std::size_t CountBytes(const Node& node) {
  std::size_t n = node.content ? node.content->bytes.size() : 0;
  for (const auto& [key, child] : node.children) n += CountBytes(child);
  return n;
}

}  // namespace

namespace {

// Depth-first search for the entry whose Content pointer matches. `path` holds the names from the
// root, is popped on backtrack, and is returned as a copy on a hit.
std::optional<std::vector<std::u16string>> FindPath(const Node& node, const Content* content,
                                                    std::vector<std::u16string>& path) {
  for (const auto& [key, child] : node.children) {
    path.push_back(child.name);
    if (child.content.get() == content) return path;
    if (child.directory) {
      if (auto found = FindPath(child, content, path)) return found;
    }
    path.pop_back();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::u16string>> checks::PathOf(const Node& root, const Content* content) {
  std::vector<std::u16string> path;
  return FindPath(root, content, path);
}

ModelRun::ModelRun(Target& target, RunOptions options)
    : target_(target),
      options_(std::move(options)),
      random_(options_.seed),
      names_(random_, options_.caseVariants, options_.invalidNames) {
  root_.directory = true;
  // The pattern is drawn from the seeded engine, so a seed replays the same data and names for the
  // same target answers.
  pattern_ = RandomBytes(random_, kPatternBytes);
  // Taken once from the target; ClustersFor divides by it, so it must not be zero.
  bytesPerCluster_ = CurrentSpace().bytesPerCluster;
  EXPECT_NE(bytesPerCluster_, 0u);
}

ModelRun::~ModelRun() {
  // Left-over handles are closed with their results ignored, since the run has ended.
  for (const Handle& handle : handles_) (void)target_.Close(handle.id);
}

// Joins components with "/" after the base. With an empty base, {"a","b"} gives "a/b"; with base
// "x" it gives "x/a/b"; an empty path gives the base itself.
std::u16string ModelRun::Full(const std::vector<std::u16string>& path) const {
  std::u16string joined = options_.base;
  for (const std::u16string& name : path) joined += (joined.empty() ? u"" : u"/") + name;
  return joined;
}

// Looks up each component by its case-folded key and returns nullptr as soon as one is missing.
Node* ModelRun::Find(const std::vector<std::u16string>& path) {
  Node* node = &root_;
  for (const std::u16string& name : path) {
    auto child = node->children.find(FoldCase(name));
    if (child == node->children.end()) return nullptr;
    node = &child->second;
  }
  return node;
}

// Adds the path of every folder or every file (as `directories` chooses), descending through all
// folders.
void ModelRun::Collect(std::vector<std::vector<std::u16string>>& out, bool directories, const Node& node,
                       std::vector<std::u16string>& path) const {
  for (const auto& [key, child] : node.children) {
    path.push_back(child.name);
    if (child.directory == directories) out.push_back(path);
    if (child.directory) Collect(out, directories, child, path);
    path.pop_back();
  }
}

std::vector<std::u16string> ModelRun::RandomFolder() {
  // Starts with the empty path, so the root can always be picked, even when the tree is empty.
  std::vector<std::vector<std::u16string>> folders = {{}};
  std::vector<std::u16string> path;
  Collect(folders, true, root_, path);
  return folders[Pick(folders.size())];
}

std::optional<std::vector<std::u16string>> ModelRun::RandomEntry(bool directories, bool includeBulk) {
  std::vector<std::vector<std::u16string>> found;
  std::vector<std::u16string> path;
  Collect(found, directories, root_, path);
  if (!includeBulk) {
    // Without includeBulk, the filler is never offered.
    std::erase_if(found, [this](const std::vector<std::u16string>& entry) {
      const Node* node = Find(entry);
      return node->content && node->content->bulk;
    });
  }
  if (found.empty()) return std::nullopt;
  return found[Pick(found.size())];
}

std::size_t ModelRun::Entries() const { return CountNodes(root_) - 1; }
std::size_t ModelRun::Bytes() const { return CountBytes(root_); }
std::size_t ModelRun::Folders() const {
  std::vector<std::vector<std::u16string>> folders;
  std::vector<std::u16string> path;
  Collect(folders, true, root_, path);
  return folders.size();
}

Space ModelRun::CurrentSpace() {
  Result<Space> space = target_.FreeSpace();
  EXPECT_TRUE(IsOk(space));
  // A failed query has already been recorded, and a zeroed Space is returned.
  return space ? *space : Space{};
}

std::uint32_t ModelRun::ClustersFor(std::uint64_t bytes) const {
  // Rounds up: with 4096-byte clusters, 0 bytes take 0 clusters, 1 byte takes 1, and 4097 bytes
  // take 2.
  return static_cast<std::uint32_t>((bytes + bytesPerCluster_ - 1) / bytesPerCluster_);
}

// True when creating `name` in `folder` may fairly fail with NoSpace. Root-level checks apply only
// to a fixed-size root at the volume top.
bool ModelRun::MayLackSlots(const std::vector<std::u16string>& folder, const std::u16string& name) {
  if (folder.empty() && options_.base.empty() && options_.fixedRootSlots > 0) {
    // Freed slots are only reused in runs long enough, so a root half full may already refuse.
    std::size_t slots = SlotsFor(name) + (HiddenMayExist() ? 4 * SlotsFor(u".fuse_hidden0000000000000000") : 0);
    for (const auto& [key, child] : root_.children) slots += SlotsFor(child.name);
    // For example, with 512 root slots, refusal is tolerated once the count passes 256.
    return slots * 2 > options_.fixedRootSlots;
  }
  // A folder that grows takes a cluster or two.
  return CurrentSpace().freeClusters < 4;
}

std::vector<std::byte> ModelRun::Data(std::size_t length) {
  std::vector<std::byte> data(length);
  std::size_t from = Pick(pattern_.size());
  for (std::byte& b : data) {
    b = pattern_[from];
    from = (from + 1) % pattern_.size();
  }
  // The first byte is random, so two writes from the same pattern offset still differ.
  if (!data.empty()) data.front() = static_cast<std::byte>(random_() & 0xFF);  // no two writes alike
  return data;
}

// Capacity counts the clusters the file already holds plus the free ones. With 4096-byte clusters,
// size 5000 (2 clusters) and 1 free give 12288 bytes; a write of 5000 at offset 10000 is expected
// to write 2288. An offset at or past capacity expects NoSpace, shown as nothing.
std::optional<std::size_t> ModelRun::Predict(std::uint64_t size, std::uint64_t offset, std::size_t length,
                                             const Space& space) {
  if (length == 0) return std::size_t{0};
  const std::uint64_t capacity = (static_cast<std::uint64_t>(ClustersFor(size)) + space.freeClusters) * bytesPerCluster_;
  if (capacity <= offset) return std::nullopt;
  return static_cast<std::size_t>(std::min<std::uint64_t>(length, capacity - offset));
}

void ModelRun::ApplyWrite(Content& content, std::uint64_t offset, std::span<const std::byte> data) {
  if (data.empty()) return;
  const auto end = static_cast<std::size_t>(offset + data.size());
  // A vector<std::byte> grows with zeros, so a gap before the offset reads as zero bytes in the
  // model.
  if (content.bytes.size() < end) content.bytes.resize(end);
  std::copy(data.begin(), data.end(), content.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

void ModelRun::Run(int steps) {
  int step = 0;
  // Stops at the first recorded failure. Fill and free phases run before the step on steps 400 and
  // 600 of each thousand.
  for (; step < steps && !::testing::Test::HasFailure(); ++step) {
    if (options_.fillPhases && step % kFillEvery == 400) FillUp(step);
    if (options_.fillPhases && step % kFillEvery == 600) FreeFill(step);
    Step(step);
    if (step % kCompareEvery == kCompareEvery - 1) CompareAll(step);
    if (options_.remounts && step % kRemountEvery == kRemountEvery - 1) {
      CloseAllHandles(step);
      if (target_.Remount()) {
        // After a remount, only a successful one is followed by a full compare.
        releasePending_ = false;  // every handle was released by the unmount
        CompareAll(step);
      }
    }
  }
  // Handles are closed and the filler removed before the final compare, so the compare sees only
  // the model's files.
  CloseAllHandles(step);
  FreeFill(step);
  CompareAll(step);
}

void ModelRun::Step(int step) {
  const std::size_t choice = Pick(100);
  // In the percent split below, a crowded tree swaps creation for deletion and folder making for
  // folder removal.
  const bool crowded = Entries() >= kMaxEntries;
  if (choice < 14) return crowded ? DeleteFile(step) : CreateFile(step);
  if (choice < 34) return WriteSomewhere(step);
  if (choice < 40) return Truncate(step);
  if (choice < 52) return RenameSomething(step);
  if (choice < 57) return crowded || Folders() >= kMaxFolders ? RemoveFolder(step) : MakeFolder(step);
  if (choice < 61) return RemoveFolder(step);
  if (choice < 70) return DeleteFile(step);
  if (choice < 77) return ReadBack(step);
  if (choice < 82) return OpenHandle(step);
  if (choice < 91) return WriteHandle(step);
  if (choice < 93) return TruncateHandle(step);
  if (choice < 95) return ReadHandle(step);
  if (choice < 98) return CloseHandle(step);
  return DeleteOpenFile(step);
}

void ModelRun::CreateFile(int step) {
  std::vector<std::u16string> folder = RandomFolder();
  const GeneratedName generated = names_.Next();
  std::vector<std::u16string> path = folder;
  path.push_back(generated.name);
  // A refused name must give its error, and the model is left unchanged.
  if (generated.refused) {
    Outcome(target_.CreateNew(Full(path)), generated.refused, false, step, "create", Full(path));
    return;
  }
  Node& parent = *Find(folder);
  // Existence is checked on the folded key, so "A.TXT" collides with "a.txt".
  const bool exists = parent.children.count(FoldCase(generated.name)) != 0;
  const bool mayLack = !exists && MayLackSlots(folder, generated.name);
  if (!Outcome(target_.CreateNew(Full(path)), exists ? std::optional(StorageError::AlreadyExists) : std::nullopt,
               mayLack, step, "create", Full(path))) {
    return;
  }
  // The key is case-folded, while the node keeps the spelling used, which CompareFolder checks.
  parent.children[FoldCase(generated.name)] = Node{false, generated.name, std::make_shared<Content>(), {}};
}

void ModelRun::MakeFolder(int step) {
  std::vector<std::u16string> folder = RandomFolder();
  const GeneratedName generated = names_.Next();
  std::vector<std::u16string> path = folder;
  path.push_back(generated.name);
  if (generated.refused) {
    Outcome(target_.MakeDirectory(Full(path)), generated.refused, false, step, "mkdir", Full(path));
    return;
  }
  Node& parent = *Find(folder);
  const bool exists = parent.children.count(FoldCase(generated.name)) != 0;
  // A new folder also needs a cluster of its own, so zero free clusters also permits NoSpace.
  const bool mayLack = !exists && (MayLackSlots(folder, generated.name) || CurrentSpace().freeClusters == 0);
  if (!Outcome(target_.MakeDirectory(Full(path)), exists ? std::optional(StorageError::AlreadyExists) : std::nullopt,
               mayLack, step, "mkdir", Full(path))) {
    return;
  }
  parent.children[FoldCase(generated.name)] = Node{true, generated.name, nullptr, {}};
}

void ModelRun::WriteSomewhere(int step) {
  auto path = RandomEntry(false);
  if (!path) return;
  Content& content = *Find(*path)->content;
  const std::size_t size = content.bytes.size();
  const std::size_t offset = Pick(size + 6000);
  const std::size_t length = Pick(9000);
  // Bytes() already includes this file's size, so the test limits the total with this file ending
  // at offset + length.
  if (offset + length > kMaxFileBytes || Bytes() + offset + length > kMaxTotalBytes + size) return;
  const std::vector<std::byte> data = Data(length);
  const Space before = CurrentSpace();
  const std::optional<std::size_t> expected = Predict(size, offset, length, before);
  const std::optional<std::size_t> written =
      CheckWrite(target_.Write(Full(*path), offset, data), expected, length, step, "write", Full(*path));
  if (!written) return;
  ApplyWrite(content, offset, std::span(data).first(*written));
  if (SpaceIsExact()) {
    // Free clusters must drop by exactly the clusters the file gained; this is zero for a write
    // inside its allocation.
    EXPECT_EQ(CurrentSpace().freeClusters, before.freeClusters - (ClustersFor(content.bytes.size()) - ClustersFor(size)))
        << Where(step, "write", Full(*path));
  }
}

void ModelRun::Truncate(int step) {
  auto path = RandomEntry(false);
  if (!path) return;
  Content& content = *Find(*path)->content;
  const std::size_t old = content.bytes.size();
  const std::size_t size = Pick(std::min(old + 20000, kMaxFileBytes));
  if (Bytes() + size > kMaxTotalBytes + old) return;
  const std::uint32_t more = ClustersFor(size) > ClustersFor(old) ? ClustersFor(size) - ClustersFor(old) : 0;
  const std::uint32_t free = CurrentSpace().freeClusters;
  if (CheckGrowth(target_.Truncate(Full(*path), size), more, free, step, "truncate", Full(*path))) {
    content.bytes.resize(size);
  }
}

void ModelRun::DeleteFile(int step) {
  auto path = RandomEntry(false);
  if (!path) {
    // With no file in the tree, deleting a made-up name must give NotFound.
    const std::u16string missing = Full({u"no such file"});
    Outcome(target_.Delete(missing), StorageError::NotFound, false, step, "delete", missing);
    return;
  }
  const Node& node = *Find(*path);
  // Open is decided by a shared Content pointer, so it follows the file across renames.
  const bool open = std::any_of(handles_.begin(), handles_.end(),
                                [&node](const Handle& handle) { return handle.content == node.content; });
  std::vector<std::u16string> parent(path->begin(), path->end() - 1);
  // Only an open file deleted with openFilesHide needs slots for its hidden name.
  const bool mayLack = open && options_.openFilesHide && MayLackSlots(parent, u".fuse_hidden0000000000000000");
  if (!Outcome(target_.Delete(Full(*path)), std::nullopt, mayLack, step, "delete", Full(*path))) return;
  Find(parent)->children.erase(FoldCase(path->back()));
}

void ModelRun::RemoveFolder(int step) {
  auto path = RandomEntry(true);
  if (!path) return;
  const bool empty = Find(*path)->children.empty();
  // A hidden open file may still sit in a folder the model sees as empty.
  const std::optional<StorageError> tolerated =
      empty && HiddenMayExist() ? std::optional(StorageError::NotEmpty) : std::nullopt;
  // A non-empty folder must be refused with NotEmpty; an empty one must go, unless a hidden file
  // may sit in it.
  if (!Outcome(target_.RemoveDirectory(Full(*path)), empty ? std::nullopt : std::optional(StorageError::NotEmpty), false,
               step, "rmdir", Full(*path), tolerated)) {
    return;
  }
  std::vector<std::u16string> parent(path->begin(), path->end() - 1);
  Find(parent)->children.erase(FoldCase(path->back()));
}

void ModelRun::RenameSomething(int step) {
  // The source is a folder about one time in three; one rename in four keeps the source's own
  // name.
  auto source = RandomEntry(Pick(3) == 0);
  if (!source) return;
  std::vector<std::u16string> targetFolder = RandomFolder();
  const GeneratedName generated = Pick(4) == 0 ? GeneratedName{source->back(), std::nullopt} : names_.Next();
  std::vector<std::u16string> target = targetFolder;
  target.push_back(generated.name);
  const std::u16string description = Full(*source) + u" -> " + Full(target);
  if (generated.refused) {
    Outcome(target_.Rename(Full(*source), Full(target)), generated.refused, false, step, "rename", description);
    return;
  }

  std::vector<std::u16string> sourceParent(source->begin(), source->end() - 1);
  Node& from = *Find(sourceParent);
  Node& moving = from.children.at(FoldCase(source->back()));
  Node& to = *Find(targetFolder);
  std::optional<StorageError> expected;
  auto existing = to.children.find(FoldCase(generated.name));
  // For example, renaming "a.txt" to "A.TXT" in the same folder is the same entry, not a
  // replacement.
  const bool sameEntry = &from == &to && FoldCase(generated.name) == FoldCase(source->back());
  const bool replacing = existing != to.children.end() && !sameEntry;
  // Moving a folder into itself or below it must fail with InvalidArgument.
  if (moving.directory && IsPrefix(*source, targetFolder)) {
    expected = StorageError::InvalidArgument;
  } else if (replacing) {
    if (moving.directory && !existing->second.directory) expected = StorageError::NotADirectory;
    if (!moving.directory && existing->second.directory) expected = StorageError::IsADirectory;
    if (moving.directory && existing->second.directory && !existing->second.children.empty()) {
      expected = StorageError::NotEmpty;
    }
    // The filler is never replaced, so such a rename is not attempted at all.
    if (replacing && existing->second.content && existing->second.content->bulk) return;  // the filler stays
  }
  // Only a rename to the identical spelling in place needs no new slots.
  const bool sameName = sameEntry && generated.name == source->back();
  const bool mayLack = !expected && !sameName && MayLackSlots(targetFolder, generated.name);
  // A folder that is to be replaced may hold a hidden open file; and one that holds the source
  // is not empty to Linux, which says so before the file system is asked.
  const bool replacingAncestor = replacing && IsPrefix(targetFolder, sourceParent) &&
                                 targetFolder.size() < sourceParent.size() &&
                                 FoldCase(sourceParent[targetFolder.size()]) == FoldCase(generated.name);
  const std::optional<StorageError> tolerated =
      replacing && existing->second.directory && (HiddenMayExist() || replacingAncestor)
          ? std::optional(StorageError::NotEmpty)
          : std::nullopt;
  if (!Outcome(target_.Rename(Full(*source), Full(target)), expected, mayLack, step, "rename", description, tolerated)) {
    return;
  }
  // The node is moved out before the erase, because `moving` refers into from.children; this also
  // works when both keys are the same.
  Node moved = std::move(moving);
  moved.name = generated.name;
  from.children.erase(FoldCase(source->back()));
  to.children[FoldCase(generated.name)] = std::move(moved);
}

void ModelRun::ReadBack(int step) {
  auto path = RandomEntry(false);
  if (!path) return;
  auto read = target_.Read(Full(*path));
  if (Outcome(read, std::nullopt, false, step, "read", Full(*path))) {
    // The whole file read by path must equal the model's bytes.
    EXPECT_TRUE(*read == Find(*path)->content->bytes) << Where(step, "read", Full(*path));
  }
}

void ModelRun::CompareAll(int step) {
  CompareFolder(root_, {}, step);
  // Non-bulk handles are also read, which covers deleted files that are no longer in the tree.
  for (const Handle& handle : handles_) {
    if (handle.content->bulk) continue;
    auto read = target_.Read(handle.id);
    if (Outcome(read, std::nullopt, false, step, "compare handle", u"")) {
      EXPECT_TRUE(*read == handle.content->bytes) << "step " << step << " contents through a handle";
    }
  }
}

// Matches the target's listing to the model by folded name. An ASSERT failure returns from this
// call only, and the surrounding run stops at the next HasFailure check.
void ModelRun::CompareFolder(const Node& folder, std::vector<std::u16string> path, int step) {
  auto listing = target_.List(Full(path));
  ASSERT_TRUE(IsOk(listing)) << Where(step, "list", Full(path));
  std::map<std::u16string, Listed> ours;
  for (const Listed& entry : *listing) ours.emplace(FoldCase(entry.name), entry);
  // Equal counts, together with every model child being found, rule out extra entries on the
  // target.
  ASSERT_EQ(ours.size(), folder.children.size()) << Where(step, "list", Full(path));
  for (const auto& [key, child] : folder.children) {
    auto found = ours.find(key);
    ASSERT_NE(found, ours.end()) << Where(step, "missing", Full(path) + u"/" + child.name);
    // The spelling stored must be the one last used, not only the same name when case is ignored.
    EXPECT_EQ(found->second.name, child.name) << "step " << step;
    ASSERT_EQ(found->second.directory, child.directory) << Where(step, "kind", Full(path) + u"/" + child.name);
    path.push_back(child.name);
    if (child.directory) {
      CompareFolder(child, path, step);
    } else {
      EXPECT_EQ(found->second.size, child.content->bytes.size()) << Where(step, "size", Full(path));
      // The filler is checked by size only.
      if (!child.content->bulk) {
        auto read = target_.Read(Full(path));
        if (Outcome(read, std::nullopt, false, step, "read", Full(path))) {
          EXPECT_TRUE(*read == child.content->bytes) << Where(step, "contents", Full(path));
        }
      }
    }
    path.pop_back();
  }
}

}  // namespace storage_test::model
