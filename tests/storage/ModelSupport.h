// Random operations run against a file system and against a model of what it should hold,
// compared as they go. The file system is reached through a Target: the volume's own API here,
// a real FUSE mount in the storage manager's tests, so both face the same operations.
//
// A run owns one subtree (the whole volume, or one folder when runs share a volume from several
// threads) and expects nothing of what lies outside it. Operations are drawn from a seeded
// generator, a fixed number of them: files and folders made, written (through short-lived opens
// and through handles kept open across many steps), truncated, renamed, deleted (also while
// open), read back; names long and short, accented, CJK, emoji, differing only in case; phases
// that fill the volume up (short writes, NoSpace) and free it again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "tests/storage/StorageTestSupport.h"

namespace storage_test::model {

// One entry of a listing.
struct Listed {
  std::u16string name;
  bool directory = false;
  std::uint64_t size = 0;
};

struct Space {
  std::uint32_t freeClusters = 0;
  std::uint32_t bytesPerCluster = 0;
};

// What a run does to a file system. Paths are relative to the file system's root, with "/"
// between names. Errors come back as StorageError, whatever the file system speaks.
class Target {
 public:
  virtual ~Target() = default;

  virtual Status MakeDirectory(const std::u16string& path) = 0;
  virtual Status RemoveDirectory(const std::u16string& path) = 0;
  // Creates a new file (AlreadyExists when there is one) and closes it.
  virtual Status CreateNew(const std::u16string& path) = 0;
  virtual Status Delete(const std::u16string& path) = 0;
  virtual Status Rename(const std::u16string& from, const std::u16string& to) = 0;
  virtual Status Truncate(const std::u16string& path, std::uint64_t size) = 0;
  // Opens, writes once (the count written) and closes.
  virtual Result<std::size_t> Write(const std::u16string& path, std::uint64_t offset, std::span<const std::byte> data) = 0;
  virtual Result<std::vector<std::byte>> Read(const std::u16string& path) = 0;
  virtual Result<std::vector<Listed>> List(const std::u16string& path) = 0;
  virtual Result<Space> FreeSpace() = 0;

  // Handles kept open across steps.
  virtual Result<int> Open(const std::u16string& path) = 0;
  virtual Result<std::size_t> Write(int handle, std::uint64_t offset, std::span<const std::byte> data) = 0;
  virtual Status Truncate(int handle, std::uint64_t size) = 0;
  virtual Result<std::vector<std::byte>> Read(int handle) = 0;
  virtual Status Close(int handle) = 0;

  // Makes everything durable and mounts afresh; false when this target cannot (it shares its
  // volume with another run).
  virtual bool Remount() = 0;
  // How many entries the file system keeps for files deleted while open (see
  // RunOptions::openFilesHide).
  virtual Result<std::size_t> HiddenFiles() { return std::size_t{0}; }
};

struct RunOptions {
  unsigned seed = 1;
  std::u16string base;            // the subtree the run owns: "" for the whole volume
  bool fillPhases = true;         // fill the volume up now and then, and free it again
  bool caseVariants = true;       // new names that differ from existing ones only in case
  bool invalidNames = true;       // names the file system must refuse
  bool remounts = true;           // remount every so many steps
  std::uint32_t fixedRootSlots = 0;  // the entry slots of a FAT12/16 root; 0 when it can grow
  // Deleting an open file hides it under another name until it is closed (a FUSE mount without
  // hard_remove): its folder is not empty meanwhile, and the hiding may run out of slots.
  bool openFilesHide = false;
};

// The file contents the model holds; handles share them with the tree, so a file deleted or
// replaced while open keeps its bytes.
struct Content {
  std::vector<std::byte> bytes;
  bool bulk = false;  // the filler of a fill phase: compared by size until the phase ends
};

struct Node {
  bool directory = false;
  std::u16string name;  // as written
  std::shared_ptr<Content> content;  // files only
  std::map<std::u16string, Node> children;  // by folded name
};

// A new name and, for the names the file system must refuse, the error it must give.
struct GeneratedName {
  std::u16string name;
  std::optional<StorageError> refused;
};

class NameGenerator {
 public:
  NameGenerator(std::mt19937& random, bool caseVariants, bool invalidNames);
  GeneratedName Next();

 private:
  std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  std::u16string Fresh();
  std::u16string Long();
  std::u16string CaseVariant(const std::u16string& name);
  GeneratedName Invalid();

  std::mt19937& random_;
  const bool caseVariants_;
  const bool invalidNames_;
  std::vector<std::u16string> recent_;                  // names given out, for collisions
  std::map<std::u16string, std::u16string> spelling_;  // folded -> the one spelling, without case variants
};

class ModelRun {
 public:
  ModelRun(Target& target, RunOptions options);
  ~ModelRun();

  // `steps` random operations, with comparisons of the whole subtree every few steps, fill
  // phases and remounts as the options say; every handle is closed at the end.
  void Run(int steps);
  // Compares the whole subtree: names as written, kinds, sizes and contents.
  void CompareAll(int step);

 private:
  struct Handle {
    int id = 0;
    std::shared_ptr<Content> content;
  };

  std::size_t Pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  void Step(int step);
  std::u16string Full(const std::vector<std::u16string>& path) const;
  Node* Find(const std::vector<std::u16string>& path);
  void Collect(std::vector<std::vector<std::u16string>>& out, bool directories, const Node& node,
               std::vector<std::u16string>& path) const;
  std::vector<std::u16string> RandomFolder();
  std::optional<std::vector<std::u16string>> RandomEntry(bool directories, bool includeBulk = false);
  std::size_t Entries() const;
  std::size_t Folders() const;
  std::size_t Bytes() const;
  bool MayLackSlots(const std::vector<std::u16string>& folder, const std::u16string& name);
  Space CurrentSpace();
  std::vector<std::byte> Data(std::size_t length);
  // What a write of `length` bytes at `offset` into a file of `size` bytes answers.
  std::optional<std::size_t> Predict(std::uint64_t size, std::uint64_t offset, std::size_t length, const Space& space);
  void ApplyWrite(Content& content, std::uint64_t offset, std::span<const std::byte> data);
  // Whether the free space is the run's to foresee: nothing else changes it behind its back.
  bool SpaceIsExact() const;
  // Whether a folder may hold a hidden entry the model does not see.
  bool HiddenMayExist() const;
  // Waits until the file system holds a hidden entry for each open file deleted, and no more.
  void AwaitReleases(int step);
  // Checks a write's answer against the prediction; the count the file system took, if any.
  std::optional<std::size_t> CheckWrite(const Result<std::size_t>& written, std::optional<std::size_t> expected,
                                        std::size_t length, int step, const char* what, const std::u16string& path);
  // Checks a change that needs `more` clusters: NoSpace, with nothing changed, when they are not
  // free. True when it succeeded.
  bool CheckGrowth(const Status& changed, std::uint32_t more, std::uint32_t freeBefore, int step, const char* what,
                   const std::u16string& path);
  std::uint32_t ClustersFor(std::uint64_t bytes) const;

  void CreateFile(int step);
  void MakeFolder(int step);
  void WriteSomewhere(int step);
  void Truncate(int step);
  void DeleteFile(int step);
  void RemoveFolder(int step);
  void RenameSomething(int step);
  void ReadBack(int step);
  void OpenHandle(int step);
  void WriteHandle(int step);
  void TruncateHandle(int step);
  void ReadHandle(int step);
  void CloseHandle(int step);
  void DeleteOpenFile(int step);
  void CloseAllHandles(int step);
  void FillUp(int step);
  void FreeFill(int step);
  void CompareFolder(const Node& folder, std::vector<std::u16string> path, int step);

  Target& target_;
  const RunOptions options_;
  std::mt19937 random_;
  NameGenerator names_;
  Node root_;
  std::vector<Handle> handles_;
  // A handle of a file deleted while open was closed, and its hidden entry (RunOptions::
  // openFilesHide) may not be gone yet: it goes when the handle is released, after close()
  // returns, and frees its clusters then.
  bool releasePending_ = false;
  std::shared_ptr<Content> fill_;  // the filler's contents while a fill phase lasts
  std::uint32_t bytesPerCluster_ = 0;
  std::vector<std::byte> pattern_;  // random bytes that writes take slices of
};

// The volume's own API as a target. With a device it can remount; over a shared volume it
// cannot.
class VolumeTarget final : public Target {
 public:
  explicit VolumeTarget(std::shared_ptr<BlockDevice> device);
  explicit VolumeTarget(std::shared_ptr<platform::storage::fat::FatVolume> volume);
  ~VolumeTarget() override;

  platform::storage::fat::FatVolume& volume() { return *volume_; }

  Status MakeDirectory(const std::u16string& path) override;
  Status RemoveDirectory(const std::u16string& path) override;
  Status CreateNew(const std::u16string& path) override;
  Status Delete(const std::u16string& path) override;
  Status Rename(const std::u16string& from, const std::u16string& to) override;
  Status Truncate(const std::u16string& path, std::uint64_t size) override;
  Result<std::size_t> Write(const std::u16string& path, std::uint64_t offset, std::span<const std::byte> data) override;
  Result<std::vector<std::byte>> Read(const std::u16string& path) override;
  Result<std::vector<Listed>> List(const std::u16string& path) override;
  Result<Space> FreeSpace() override;
  Result<int> Open(const std::u16string& path) override;
  Result<std::size_t> Write(int handle, std::uint64_t offset, std::span<const std::byte> data) override;
  Status Truncate(int handle, std::uint64_t size) override;
  Result<std::vector<std::byte>> Read(int handle) override;
  Status Close(int handle) override;
  bool Remount() override;

 private:
  const std::shared_ptr<BlockDevice> device_;  // none when the volume is shared
  std::shared_ptr<platform::storage::fat::FatVolume> volume_;
  std::map<int, platform::storage::fat::FatFile> handles_;
  int nextHandle_ = 1;
};

}  // namespace storage_test::model
