// The model run's handles kept open across steps (written, truncated, read, closed, their files
// deleted while open) and its phases that fill the volume up and free it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/storage/ModelChecks.h"

namespace storage_test::model {
namespace {

using checks::Outcome;
using checks::PathOf;
using checks::Where;
using platform::FoldCase;

using checks::kMaxFileBytes;
// No more than four handles are held at a time; OpenHandle does nothing once four are open.
constexpr std::size_t kMaxHandles = 4;
// Each fill write asks for 256 KiB, so the loop of at most 1000 chunks can request about 250 MiB
// before it stops on its own.
constexpr std::size_t kFillChunk = 256 * 1024;

}  // namespace

// Free clusters are predicted exactly only when the run works at the volume root (empty base) and
// no closed handle may still hold a hidden file's clusters; otherwise the checks only bound the
// target's answers.
bool ModelRun::SpaceIsExact() const { return options_.base.empty() && !releasePending_; }

// A hidden file is a deleted file kept alive for an open handle. One can exist only with
// openFilesHide, and then while a release is pending or while any held handle's content can no
// longer be reached from the model tree.
bool ModelRun::HiddenMayExist() const {
  if (!options_.openFilesHide) return false;
  if (releasePending_) return true;
  return std::any_of(handles_.begin(), handles_.end(),
                     [this](const Handle& handle) { return !PathOf(root_, handle.content.get()); });
}

// Polls the target until its hidden-file count equals the number of distinct deleted contents
// still held, so later steps see settled space and folders.
void ModelRun::AwaitReleases(int step) {
  if (!options_.openFilesHide || !releasePending_) return;
  std::vector<const Content*> deleted;
  for (const Handle& handle : handles_) {
    if (!PathOf(root_, handle.content.get())) deleted.push_back(handle.content.get());
  }
  std::sort(deleted.begin(), deleted.end());
  // Several handles can share one content, so duplicates are dropped before counting. For example,
  // two handles on one deleted file and one handle on another give open = 2.
  const auto open = static_cast<std::size_t>(std::unique(deleted.begin(), deleted.end()) - deleted.begin());
  // 5000 polls one millisecond apart, about five seconds, before the step is failed.
  constexpr int kTries = 5000;
  for (int tries = 0; tries < kTries; ++tries) {
    Result<std::size_t> hidden = target_.HiddenFiles();
    // A failed query ends the wait but leaves releasePending_ true, which keeps SpaceIsExact false
    // and HiddenMayExist true. Only a matching count clears it.
    if (!IsOk(hidden) || *hidden == open) {
      releasePending_ = !hidden.ok();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "step " << step << ": hidden files of closed handles stay";
}

// Returns how many bytes the model must apply, or nothing when the write failed. A failure passes
// only as NoSpace, and only where Predict expected nothing to fit.
std::optional<std::size_t> ModelRun::CheckWrite(const Result<std::size_t>& written, std::optional<std::size_t> expected,
                                                std::size_t length, int step, const char* what,
                                                const std::u16string& path) {
  if (!written) {
    EXPECT_TRUE(written.error() == StorageError::NoSpace && !expected)
        << Where(step, what, path) << ": " << Describe(written.error());
    return std::nullopt;
  }
  if (SpaceIsExact()) {
    // With exact space, the count must equal the prediction, and any success where NoSpace was
    // predicted fails.
    EXPECT_TRUE(expected.has_value()) << Where(step, what, path) << ": wrote " << *written << ", expected NoSpace";
    if (expected) {
      EXPECT_EQ(*written, *expected) << Where(step, what, path);
    }
  } else {
    // Space only comes free behind the run's back, so at least what was foreseen is written.
    EXPECT_LE(*written, length) << Where(step, what, path);
    EXPECT_GE(*written, expected.value_or(0)) << Where(step, what, path);
  }
  // Clamped to length so that callers taking `first(*written)` of the data never go past its end.
  return std::min(*written, length);
}

// Judges a resize that needs `more` new clusters against the free count taken before it. For
// example, needing 3 clusters with 2 free: exact space demands NoSpace, otherwise either success
// or NoSpace passes. Returns true when the model should take the new size.
bool ModelRun::CheckGrowth(const Status& changed, std::uint32_t more, std::uint32_t freeBefore, int step,
                           const char* what, const std::u16string& path) {
  const bool fits = more <= freeBefore;
  if (!fits && !SpaceIsExact()) return Outcome(changed, std::nullopt, true, step, what, path);
  return Outcome(changed, fits ? std::nullopt : std::optional(StorageError::NoSpace), false, step, what, path);
}

void ModelRun::OpenHandle(int step) {
  if (handles_.size() >= kMaxHandles) return;
  auto path = RandomEntry(false);
  if (!path) return;
  Result<int> opened = target_.Open(Full(*path));
  // The handle keeps the node's shared Content, not its path, so renames and deletes in the tree
  // still leave it pointing at the same bytes.
  if (Outcome(opened, std::nullopt, false, step, "open", Full(*path))) handles_.push_back({*opened, Find(*path)->content});
}

void ModelRun::WriteHandle(int step) {
  if (handles_.empty()) return;
  Handle& handle = handles_[Pick(handles_.size())];
  Content& content = *handle.content;
  const std::size_t size = content.bytes.size();
  // The offset may lie up to 6000 bytes past the end, which leaves a gap that ApplyWrite fills
  // with zeros. The filler, and writes that would pass kMaxFileBytes, are skipped.
  const std::size_t offset = Pick(size + 6000);
  const std::size_t length = Pick(9000);
  if (content.bulk || offset + length > kMaxFileBytes) return;
  const std::vector<std::byte> data = Data(length);
  const Space before = CurrentSpace();
  // The prediction uses the space measured before the write, as CheckWrite's bounds assume.
  const std::optional<std::size_t> expected = Predict(size, offset, length, before);
  const std::optional<std::size_t> written =
      CheckWrite(target_.Write(handle.id, offset, data), expected, length, step, "handle write", u"");
  if (written) ApplyWrite(content, offset, std::span(data).first(*written));
}

void ModelRun::TruncateHandle(int step) {
  if (handles_.empty()) return;
  Handle& handle = handles_[Pick(handles_.size())];
  Content& content = *handle.content;
  if (content.bulk) return;
  const std::size_t old = content.bytes.size();
  const std::size_t size = Pick(std::min(old + 20000, kMaxFileBytes));
  // Only clusters beyond those already held need free space. With 4096-byte clusters, growing 5000
  // to 9000 bytes goes from 2 to 3 clusters, so more = 1; any shrink gives 0.
  const std::uint32_t more = ClustersFor(size) > ClustersFor(old) ? ClustersFor(size) - ClustersFor(old) : 0;
  const std::uint32_t free = CurrentSpace().freeClusters;
  if (CheckGrowth(target_.Truncate(handle.id, size), more, free, step, "handle truncate", u"")) {
    content.bytes.resize(size);
  }
}

void ModelRun::ReadHandle(int step) {
  if (handles_.empty()) return;
  const Handle& handle = handles_[Pick(handles_.size())];
  if (handle.content->bulk) return;
  auto read = target_.Read(handle.id);
  if (Outcome(read, std::nullopt, false, step, "handle read", u"")) {
    EXPECT_TRUE(*read == handle.content->bytes) << "step " << step << " handle read";
  }
}

void ModelRun::CloseHandle(int step) {
  if (handles_.empty()) return;
  const std::size_t which = Pick(handles_.size());
  Outcome(target_.Close(handles_[which].id), std::nullopt, false, step, "close", u"");
  // Erased whatever Close answered, so a failed close is reported once and not retried.
  handles_.erase(handles_.begin() + static_cast<std::ptrdiff_t>(which));
  // The target may release a closed hidden file later, so the pending flag is set and
  // AwaitReleases waits for the count to settle.
  releasePending_ = options_.openFilesHide;
  AwaitReleases(step);
}

// Deletes a file that a held handle points at, then checks that the handle still reads the old
// bytes and can append more.
void ModelRun::DeleteOpenFile(int step) {
  if (handles_.empty()) return;
  const Handle& handle = handles_[Pick(handles_.size())];
  const std::optional<std::vector<std::u16string>> path = PathOf(root_, handle.content.get());
  // Skips a handle whose file is already gone from the tree, and the filler.
  if (!path || handle.content->bulk) return;
  std::vector<std::u16string> parent(path->begin(), path->end() - 1);
  // With openFilesHide the target keeps the deleted file under a hidden name in the same folder,
  // which needs directory slots of its own.
  const bool mayLack = options_.openFilesHide && MayLackSlots(parent, u".fuse_hidden0000000000000000");
  if (!Outcome(target_.Delete(Full(*path)), std::nullopt, mayLack, step, "delete open", Full(*path))) return;
  // The entry leaves the tree, but its Content lives on through the handle's shared pointer.
  Find(parent)->children.erase(FoldCase(path->back()));
  // Still there for the handle: read, written and read again.
  auto read = target_.Read(handle.id);
  if (Outcome(read, std::nullopt, false, step, "read deleted", Full(*path))) {
    EXPECT_TRUE(*read == handle.content->bytes) << Where(step, "read deleted", Full(*path));
  }
  const std::vector<std::byte> more = Data(1 + Pick(3000));
  const std::size_t size = handle.content->bytes.size();
  // Appends at the current end, so the expected count follows from the size and the free space
  // alone.
  const std::optional<std::size_t> expected = Predict(size, size, more.size(), CurrentSpace());
  const std::optional<std::size_t> written =
      CheckWrite(target_.Write(handle.id, size, more), expected, more.size(), step, "write deleted", Full(*path));
  if (written) ApplyWrite(*handle.content, size, std::span(more).first(*written));
}

// Each non-bulk handle is read one last time before closing, so bytes written after a delete are
// checked before they vanish.
void ModelRun::CloseAllHandles(int step) {
  for (const Handle& handle : handles_) {
    if (!handle.content->bulk) {
      auto read = target_.Read(handle.id);
      if (Outcome(read, std::nullopt, false, step, "last read", u"")) {
        EXPECT_TRUE(*read == handle.content->bytes) << "step " << step << " last read through a handle";
      }
    }
    Outcome(target_.Close(handle.id), std::nullopt, false, step, "close", u"");
  }
  handles_.clear();
  // Closing may leave hidden files to be released, so the same wait as in CloseHandle follows.
  releasePending_ = options_.openFilesHide;
  AwaitReleases(step);
}

// Creates one filler file in a random folder and writes to it until the volume is full. Does
// nothing if a filler already exists or the name is taken.
void ModelRun::FillUp(int step) {
  if (fill_) return;
  const std::vector<std::u16string> folder = RandomFolder();
  std::vector<std::u16string> path = folder;
  // The name carries the step number, so fillers from different phases do not clash.
  path.push_back(u"Filler " + platform::Utf8ToUtf16(std::to_string(step)));
  if (Find(folder)->children.count(FoldCase(path.back())) != 0) return;
  if (!Outcome(target_.CreateNew(Full(path)), std::nullopt, MayLackSlots(folder, path.back()), step, "create filler",
               Full(path))) {
    return;
  }
  auto content = std::make_shared<Content>();
  // bulk marks the filler so that other operations leave it alone and do not compare its bytes.
  content->bulk = true;
  Find(folder)->children[FoldCase(path.back())] = Node{false, path.back(), content, {}};
  // fill_ is set before open and writes, so FreeFill still removes the file when those fail.
  fill_ = content;
  Result<int> handle = target_.Open(Full(path));
  if (!Outcome(handle, std::nullopt, false, step, "open filler", Full(path))) return;
  // Written the way dd writes: whole chunks until one is short, then NoSpace.
  for (int chunk = 0; chunk < 1000; ++chunk) {
    const std::vector<std::byte> data = Data(kFillChunk);
    const std::size_t size = content->bytes.size();
    const std::optional<std::size_t> expected = Predict(size, size, data.size(), CurrentSpace());
    const std::optional<std::size_t> written =
        CheckWrite(target_.Write(*handle, size, data), expected, data.size(), step, "fill", Full(path));
    // A short write is applied and the next chunk then fails; the loop also stops after any test
    // failure so one mismatch is not repeated.
    if (!written || ::testing::Test::HasFailure()) break;
    ApplyWrite(*content, size, std::span(data).first(*written));
  }
  if (SpaceIsExact()) {
    // When predictions are exact, a completed fill must leave no free cluster at all.
    EXPECT_EQ(CurrentSpace().freeClusters, 0u) << Where(step, "fill", Full(path));
  }
  Outcome(target_.Close(*handle), std::nullopt, false, step, "close filler", Full(path));
}

// Checks the filler's bytes, deletes it, and with exact space expects all its clusters back. fill_
// is cleared first, so a later call does nothing even if a check fails.
void ModelRun::FreeFill(int step) {
  if (!fill_) return;
  const std::optional<std::vector<std::u16string>> path = PathOf(root_, fill_.get());
  const std::shared_ptr<Content> content = std::move(fill_);
  fill_.reset();
  // If the filler is no longer anywhere in the model tree, there is nothing left to read or
  // delete.
  if (!path) return;
  auto read = target_.Read(Full(*path));
  if (Outcome(read, std::nullopt, false, step, "read filler", Full(*path))) {
    EXPECT_EQ(read->size(), content->bytes.size()) << Where(step, "read filler", Full(*path));
    EXPECT_TRUE(*read == content->bytes) << Where(step, "read filler", Full(*path));
  }
  const Space before = CurrentSpace();
  if (!Outcome(target_.Delete(Full(*path)), std::nullopt, false, step, "delete filler", Full(*path))) return;
  std::vector<std::u16string> parent(path->begin(), path->end() - 1);
  Find(parent)->children.erase(FoldCase(path->back()));
  if (SpaceIsExact()) {
    // For example, a 10 MiB filler with 4096-byte clusters must free exactly 2560 clusters.
    EXPECT_EQ(CurrentSpace().freeClusters, before.freeClusters + ClustersFor(content->bytes.size()))
        << Where(step, "delete filler", Full(*path));
  }
}

}  // namespace storage_test::model
