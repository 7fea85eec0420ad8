/*
 * Checks a FAT volume and can repair it, in three passes that Run calls in order. The first
 * compares each FAT copy with the active one, sector by sector. The second walks the folder tree
 * depth-first from the root and follows every entry's cluster chain. The third scans the FAT for
 * allocated clusters that no walk reached. The walks share the reached_ bitmap, which catches
 * loops and cross-links during the tree walk and then decides what counts as lost. Every finding
 * goes through Say, which counts it and passes the line to the report callback.
 */
#include "platform/storage/fat/VolumeCheck.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Text.h"
#include "platform/storage/fat/Directory.h"
#include "platform/storage/fat/FatConstants.h"

namespace platform::storage::fat {
namespace {

// Each of the two compare buffers holds this many sectors, so a 100-sector FAT is read as one
// chunk of 64 sectors and one of 36.
constexpr std::uint32_t kCompareChunkSectors = 64;
constexpr std::size_t kMostLostChainLines = 20;  // the host log needs no more to show the damage

// Why a walk along a chain stopped.
enum class ChainEnd { End, IntoFree, IntoBad, OutOfRange, Loop, CrossLink };

struct Walk {
  std::vector<std::uint32_t> clusters;  // the good part; every one is now taken as reached
  ChainEnd end = ChainEnd::End;
  std::uint32_t stoppedAt = 0;  // the link that was not followed
};

// Where a damaged chain stops, as "after cluster 7 runs into free cluster 9".
std::string Describe(const Walk& walk) {
  // For a chain 5 -> 6 -> 9 with FAT[9] free, clusters is {5, 6} and stoppedAt is 9, which gives
  // "after cluster 6 runs into free cluster 9". When clusters is empty, the first cluster itself
  // failed, so only the start is named.
  const std::string target = "cluster " + std::to_string(walk.stoppedAt);
  const bool atStart = walk.clusters.empty();
  const std::string from = atStart ? "" : "after cluster " + std::to_string(walk.clusters.back()) + " ";
  switch (walk.end) {
    case ChainEnd::End: return "ends";
    case ChainEnd::IntoFree: return from + (atStart ? "starts at free " : "runs into free ") + target;
    case ChainEnd::IntoBad: return from + (atStart ? "starts at bad " : "runs into bad ") + target;
    case ChainEnd::OutOfRange: return from + (atStart ? "starts at " : "links to ") + target + ", which is no data cluster";
    case ChainEnd::Loop: return from + "loops back to " + target;
    case ChainEnd::CrossLink: return from + (atStart ? "starts at " : "meets ") + target + ", which a chain met earlier holds";
  }
  return {};
}

std::string Count(std::uint64_t count, const char* what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

class Checker {
 public:
  Checker(VolumeCore& core, bool repair, const CheckReport& report)
      : core_(core), g_(core.geometry), repair_(repair), report_(report), reached_(g_.highestCluster() + 1, false) {}

  // The lost-cluster pass reads reached_ and walkComplete_, so it must run after the tree walk.
  // The first read or write that fails ends the check with its error.
  Result<std::size_t> Run() {
    if (Status matched = MatchFatCopies(); !matched) return matched.error();
    if (Status walked = WalkTree(); !walked) return walked.error();
    if (Status freed = FreeLostClusters(); !freed) return freed.error();
    return findings_;
  }

 private:
  struct Pending {
    Directory folder;
    std::string path;  // "" for the root, else "\A\B"
  };

  void Say(const std::string& line) {
    ++findings_;
    if (report_) report_(line);
  }
  std::string Fix(const std::string& done) const { return repair_ ? done : "not repaired (read-only)"; }

  Status MatchFatCopies();
  Result<std::optional<ChainEnd>> Examine(std::uint32_t cluster, const Walk& walk, std::uint32_t& value);
  Result<Walk> WalkChain(std::uint32_t first);
  Status WalkTree();
  Status CheckItem(Directory& folder, const DirItem& item, const std::string& path, std::vector<Pending>& pending);
  Status FreeLostClusters();

  VolumeCore& core_;
  const FatGeometry& g_;
  const bool repair_;
  const CheckReport& report_;
  std::vector<bool> reached_;  // by cluster number: on a chain the walk has kept
  bool walkComplete_ = true;   // every folder could be walked, so unreached clusters are lost
  std::size_t findings_ = 0;
};

Status Checker::MatchFatCopies() {
  if (g_.fatCount < 2 || !g_.mirrorFats) return {};
  const std::uint32_t bps = g_.bytesPerSector;
  std::vector<std::byte> active(static_cast<std::size_t>(kCompareChunkSectors) * bps);
  std::vector<std::byte> other(active.size());
  // differing counts the mismatched sectors of each copy, and rewrite collects sector offsets
  // within the FAT. The back() check drops an offset only when it equals the last one added, so
  // offsets shared by several copies can still repeat; the sort and unique below remove those.
  std::vector<std::uint32_t> differing(g_.fatCount, 0);
  std::vector<std::uint32_t> rewrite;
  for (std::uint32_t first = 0; first < g_.sectorsPerFat; first += kCompareChunkSectors) {
    const std::uint32_t count = std::min(kCompareChunkSectors, g_.sectorsPerFat - first);
    const std::size_t bytes = static_cast<std::size_t>(count) * bps;
    if (Status read = core_.io.Read(g_.FatSector(g_.activeFat) + first, count, std::span(active).first(bytes)); !read) {
      return read;
    }
    for (std::uint32_t copy = 0; copy < g_.fatCount; ++copy) {
      if (copy == g_.activeFat) continue;
      if (Status read = core_.io.Read(g_.FatSector(copy) + first, count, std::span(other).first(bytes)); !read) {
        return read;
      }
      for (std::uint32_t i = 0; i < count; ++i) {
        if (std::memcmp(active.data() + static_cast<std::size_t>(i) * bps, other.data() + static_cast<std::size_t>(i) * bps,
                        bps) == 0) {
          continue;
        }
        ++differing[copy];
        if (rewrite.empty() || rewrite.back() != first + i) rewrite.push_back(first + i);
      }
    }
  }
  for (std::uint32_t copy = 0; copy < g_.fatCount; ++copy) {
    if (differing[copy] == 0) continue;
    Say("FAT copy " + std::to_string(copy + 1) + " differs from the active copy in " + Count(differing[copy], "sector") +
        ": " + Fix("written over from it"));
  }
  if (!repair_) return {};
  std::sort(rewrite.begin(), rewrite.end());
  rewrite.erase(std::unique(rewrite.begin(), rewrite.end()), rewrite.end());
  for (std::uint32_t sector : rewrite) {
    // A dirty active sector goes to every copy when it is written back.
    if (Result<std::span<std::byte>> marked = core_.cache.Modify(g_.FatSector(g_.activeFat) + sector); !marked) {
      return marked.error();
    }
  }
  return {};
}

// Whether the walk may step onto `cluster`; if so, its FAT entry goes to `value`.
Result<std::optional<ChainEnd>> Checker::Examine(std::uint32_t cluster, const Walk& walk, std::uint32_t& value) {
  if (!g_.IsDataCluster(cluster)) return std::optional(ChainEnd::OutOfRange);
  // A cluster already reached lies either on the chain being walked, which makes a loop, or on a
  // chain kept earlier, which makes a cross-link. The search is linear in the length of the
  // current chain.
  if (reached_[cluster]) {
    const bool own = std::find(walk.clusters.begin(), walk.clusters.end(), cluster) != walk.clusters.end();
    return std::optional(own ? ChainEnd::Loop : ChainEnd::CrossLink);
  }
  Result<std::uint32_t> entry = core_.fat.Get(cluster);
  if (!entry) return entry.error();
  // Free and bad entries stop the walk before the cluster is taken, so the cluster stays unmarked.
  // value is written only when the step is allowed.
  if (*entry == kFreeCluster) return std::optional(ChainEnd::IntoFree);
  if (*entry == g_.BadClusterValue()) return std::optional(ChainEnd::IntoBad);
  value = *entry;
  return std::optional<ChainEnd>();
}

Result<Walk> Checker::WalkChain(std::uint32_t first) {
  Walk walk;
  if (first == 0) return walk;
  std::uint32_t cluster = first;
  std::uint32_t value = 0;
  // Every step marks a cluster reached, so the walk ends within the volume's cluster count.
  while (true) {
    Result<std::optional<ChainEnd>> problem = Examine(cluster, walk, value);
    if (!problem) return problem.error();
    // A cluster with a problem is not added, so walk.clusters ends at the last good cluster, and a
    // cut marks that cluster as the end.
    if (*problem) {
      walk.end = **problem;
      walk.stoppedAt = cluster;
      return walk;
    }
    walk.clusters.push_back(cluster);
    reached_[cluster] = true;
    if (core_.fat.IsEndOfChain(value)) return walk;
    cluster = value;
  }
}

Status Checker::WalkTree() {
  std::vector<Pending> pending;
  // On FAT32 the root is an ordinary cluster chain and is checked like any folder's. On FAT12 and
  // FAT16 the root lies in its fixed area and is opened as cluster 0, with no chain walk.
  if (g_.type == FatType::Fat32) {
    Result<Walk> root = WalkChain(g_.rootCluster);
    if (!root) return root.error();
    // A root whose first cluster is unusable cannot be read, so nothing under it is reached and
    // the lost-cluster pass is turned off.
    if (root->clusters.empty()) {
      Say("root folder: chain " + Describe(*root) + ": left alone");
      walkComplete_ = false;
      return {};
    }
    if (root->end != ChainEnd::End) {
      Say("root folder: chain " + Describe(*root) + ": " + Fix("cut there"));
      if (repair_) {
        if (Status cut = core_.fat.MarkEnd(root->clusters.back()); !cut) return cut;
      }
    }
    pending.push_back({Directory::FromChain(core_, std::move(root->clusters), true), {}});
  } else {
    Result<Directory> root = Directory::Open(core_, 0);
    if (!root) return root.error();
    pending.push_back({std::move(*root), {}});
  }
  // Folders are taken from the back of pending, so the walk is depth-first: a subfolder just
  // queued by CheckItem is scanned before siblings that were already waiting.
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    // All items are collected before any is checked, so the Update that CheckItem may make to this
    // folder never runs inside Scan's callback.
    std::vector<DirItem> items;
    Status scanned = next.folder.Scan([&items](const DirItem& item) {
      items.push_back(item);
      return true;
    });
    if (!scanned) return scanned;
    for (const DirItem& item : items) {
      if (Status checked = CheckItem(next.folder, item, next.path, pending); !checked) return checked;
    }
  }
  return {};
}

Status Checker::CheckItem(Directory& folder, const DirItem& item, const std::string& path,
                          std::vector<Pending>& pending) {
  ShortEntry entry = item.entry;
  const std::string name = path + "\\" + Utf16ToUtf8(item.name());
  const bool isFolder = entry.isDirectory();
  if (isFolder && entry.firstCluster == 0) {
    Say(name + ": folder without a cluster: left alone");
    return {};
  }
  Result<Walk> walk = WalkChain(entry.firstCluster);
  if (!walk) return walk.error();
  // Only folders stop here. A file whose first cluster is unusable goes on to the cut and size
  // checks below.
  if (isFolder && walk->clusters.empty()) {
    // What it held cannot be read, so its clusters cannot be told from lost ones.
    Say(name + ": folder's chain " + Describe(*walk) + ": left alone");
    walkComplete_ = false;
    return {};
  }
  bool changed = false;
  // If a damaged file chain has no good cluster, it is cut by clearing the entry's first cluster.
  // Otherwise the last good cluster becomes the chain's end. The clusters beyond stay unreached,
  // so the lost-cluster pass picks them up.
  if (walk->end != ChainEnd::End) {
    Say(name + ": chain " + Describe(*walk) + ": " + Fix("cut there"));
    if (repair_ && walk->clusters.empty()) {
      entry.firstCluster = 0;
      changed = true;
    } else if (repair_) {
      if (Status cut = core_.fat.MarkEnd(walk->clusters.back()); !cut) return cut;
    }
  }
  if (isFolder) {
    pending.push_back({Directory::FromChain(core_, std::move(walk->clusters), false), name});
    return {};
  }

  const std::uint64_t bpc = g_.bytesPerCluster();
  const std::uint64_t held = walk->clusters.size();
  // This rounds up: with 4096-byte clusters, a size of 10000 needs 3 clusters and a size of 0
  // needs none.
  const std::uint64_t needed = (entry.size + bpc - 1) / bpc;
  // If the chain holds only 2 of those 3 clusters, the size becomes 8192. held counts only good
  // clusters, so a chain cut above also cuts the size.
  if (needed > held) {
    const auto size = static_cast<std::uint32_t>(held * bpc);
    Say(name + ": size " + std::to_string(entry.size) + " needs " + Count(needed, "cluster") + ", its chain holds " +
        std::to_string(held) + ": " + Fix("size cut to " + std::to_string(size)));
    entry.size = size;
    changed = true;
  } else if (needed < held) {
    Say(name + ": chain of " + Count(held, "cluster") + " is longer than its size " + std::to_string(entry.size) +
        " needs: " + Fix(Count(held - needed, "cluster") + " freed"));
    if (repair_) {
      const auto keep = static_cast<std::size_t>(needed);
      const std::vector<std::uint32_t> extra(walk->clusters.begin() + static_cast<std::ptrdiff_t>(keep),
                                             walk->clusters.end());
      if (keep == 0) {
        entry.firstCluster = 0;
        changed = true;
      } else if (Status cut = core_.fat.MarkEnd(walk->clusters[keep - 1]); !cut) {
        return cut;
      }
      if (Status freed = core_.fat.Free(extra); !freed) return freed;
    }
  }
  if (!repair_ || !changed) return {};
  return folder.Update(item.shortSlot, entry);
}

Status Checker::FreeLostClusters() {
  if (!walkComplete_) {
    Say("lost clusters not looked for: a folder could not be walked");
    return {};
  }
  std::vector<std::uint32_t> lost;  // ascending
  std::vector<std::uint32_t> links;  // each one's FAT entry
  // A data cluster counts as lost when it was not reached and its entry is neither free nor bad.
  // Scanning upward keeps lost in ascending order, which the binary search in indexOf needs.
  for (std::uint32_t cluster = kFirstDataCluster; cluster <= g_.highestCluster(); ++cluster) {
    if (reached_[cluster]) continue;
    Result<std::uint32_t> value = core_.fat.Get(cluster);
    if (!value) return value.error();
    if (*value == kFreeCluster || *value == g_.BadClusterValue()) continue;
    lost.push_back(cluster);
    links.push_back(*value);
  }
  if (lost.empty()) return {};

  // A chain's head is a lost cluster that no other lost cluster links to.
  const auto indexOf = [&lost](std::uint32_t cluster) -> std::optional<std::size_t> {
    const auto found = std::lower_bound(lost.begin(), lost.end(), cluster);
    if (found == lost.end() || *found != cluster) return std::nullopt;
    return static_cast<std::size_t>(found - lost.begin());
  };
  std::vector<bool> linkedTo(lost.size(), false);
  for (std::uint32_t link : links) {
    if (std::optional<std::size_t> at = indexOf(link)) linkedTo[*at] = true;
  }
  std::vector<bool> counted(lost.size(), false);
  std::size_t chains = 0;
  for (std::size_t head = 0; head < lost.size(); ++head) {
    if (linkedTo[head]) continue;
    std::size_t length = 0;
    // Each head's chain is followed only through lost clusters. It stops at an end mark, at a link
    // outside lost, or at a cluster already counted, so chains that merge count their shared
    // clusters once.
    for (std::optional<std::size_t> at = head; at && !counted[*at]; at = indexOf(links[*at])) {
      counted[*at] = true;
      ++length;
    }
    // Only the first 20 chains get a line each and the rest are summed in one line, yet every
    // chain is freed below.
    if (++chains <= kMostLostChainLines) {
      Say("lost chain of " + Count(length, "cluster") + " from cluster " + std::to_string(lost[head]) + ": " + Fix("freed"));
    }
  }
  if (chains > kMostLostChainLines) {
    Say("and " + Count(chains - kMostLostChainLines, "more lost chain") + ": " + Fix("freed"));
  }
  // Clusters never counted lie on cycles that have no head. For example, lost {10, 11, 20} with 10
  // -> 11, 11 ending and 20 -> 20 gives one chain of 2 from cluster 10 and one cluster in a loop.
  const auto inLoops = static_cast<std::size_t>(std::count(counted.begin(), counted.end(), false));
  if (inLoops > 0) Say(Count(inLoops, "lost cluster") + " linked in loops: " + Fix("freed"));
  return repair_ ? core_.fat.Free(lost) : Status{};
}

}  // namespace

Result<std::size_t> CheckVolume(VolumeCore& core, bool repair, const CheckReport& report) {
  return Checker(core, repair, report).Run();
}

}  // namespace platform::storage::fat
