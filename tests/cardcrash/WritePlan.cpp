/*
 * Builds a round's write plan from a seed and carries it out with raw system calls. MakeWritePlan
 * names the files and lays out the steps over them; each step has a seed, a size, open-write-close
 * sessions chosen by shape, and a report line, and the plan tracks its longest write. CarryOut
 * walks the steps in order: CarryOutStep makes the folders and runs each session, and WriteAll
 * fills the shared buffer with FillContent before each pwrite. Every byte depends only on its seed
 * and absolute offset, so Content can rebuild what a finished step left behind.
 */
#include "tests/cardcrash/WritePlan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

namespace cardcrash_test {
namespace {

constexpr int kFilesPerRound = 28;
// Far more than a writer gets through before the longest delay: each file rewritten 60 times.
constexpr int kStepsPerRound = kFilesPerRound * 60;
constexpr std::size_t kKiB = 1024;

// MakeWritePlan picks the shape as (step number + round) % kShapes, so consecutive steps cycle
// through the shapes and each round starts one shape further along.
enum class Shape { Whole, Chunked, Overwritten, Extended, Patched };
constexpr int kShapes = 5;

std::uint64_t Mix(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// Both ends are included, and low must not exceed high. For example, Between(rng, 3, 8) takes
// rng() % 6 and adds 3.
std::size_t Between(std::mt19937_64& rng, std::size_t low, std::size_t high) {
  return low + static_cast<std::size_t>(rng() % (high - low + 1));
}

// Mostly small and middling files, a fifth large enough to span many clusters and FAT sectors;
// the first file of each round is written empty the first time.
std::size_t FileSize(std::mt19937_64& rng, int step) {
  if (step == 0) return 0;
  // kind 0..7 (two in five) gives up to 4 KiB, kind 8..15 (two in five) up to 64 KiB, and kind
  // 16..19 (one in five) up to 320 KiB.
  const std::size_t kind = Between(rng, 0, 19);
  if (kind < 8) return Between(rng, 0, 4 * kKiB);
  if (kind < 16) return Between(rng, 4 * kKiB + 1, 64 * kKiB);
  return Between(rng, 64 * kKiB + 1, 320 * kKiB);
}

// [offset, offset + length) of content `seed` in consecutive writes of random lengths.
std::vector<PlannedWrite> InPieces(std::mt19937_64& rng, std::uint64_t seed, std::uint64_t offset,
                                   std::size_t length, int pieces) {
  std::vector<PlannedWrite> writes;
  std::size_t at = 0;
  // Every piece but the last takes between 1 and half of what remains, and the last takes the
  // rest, which can be zero. For example, length 10 with 3 pieces might give 4, then 2, then 4.
  // Length 0 gives a single empty write.
  for (int piece = 1; piece < pieces && at < length; ++piece) {
    const std::size_t part = Between(rng, 1, std::max<std::size_t>(1, (length - at) / 2));
    writes.push_back({offset + at, part, seed});
    at += part;
  }
  writes.push_back({offset + at, length - at, seed});
  return writes;
}

std::vector<PlannedSession> SessionsFor(Shape shape, std::mt19937_64& rng, std::uint64_t seed, std::size_t size) {
  // Every shape leaves the file holding Content(seed, size). Bytes depend only on seed and
  // absolute offset, so stretches written in separate writes or sessions join up exactly. Sessions
  // with truncate false reopen the file and rely on what the earlier session closed still being
  // there.
  switch (shape) {
    case Shape::Whole:
      return {{true, {{0, size, seed}}}};
    case Shape::Chunked:
      return {{true, InPieces(rng, seed, 0, size, static_cast<int>(Between(rng, 3, 8)))}};
    case Shape::Overwritten:
      // A first version of another length and other bytes, closed, then replaced.
      return {{true, {{0, Between(rng, 0, size + 16 * kKiB), Mix(seed)}}}, {true, InPieces(rng, seed, 0, size, 2)}};
    case Shape::Extended: {
      const std::size_t cut = Between(rng, 0, size);
      return {{true, {{0, cut, seed}}}, {false, InPieces(rng, seed, cut, size - cut, 2)}};
    }
    case Shape::Patched: {
      // Written whole with a stretch of other bytes, closed, and that stretch rewritten in place.
      const std::size_t from = Between(rng, 0, size);
      const std::size_t to = Between(rng, from, size);
      return {{true, {{0, from, seed}, {from, to - from, Mix(seed)}, {to, size - to, seed}}},
              {false, {{from, to - from, seed}}}};
    }
  }
  return {};
}

bool WriteAll(int fd, const PlannedWrite& write, char* buffer) {
  FillContent(write.seed, write.offset, buffer, write.length);
  std::size_t done = 0;
  while (done < write.length) {
    const ssize_t written =
        ::pwrite(fd, buffer + done, write.length - done, static_cast<off_t>(write.offset + done));
    if (written < 0 && errno == EINTR) continue;
    // A return of 0 would otherwise loop forever, so it counts as a failure, just like any error
    // other than EINTR.
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool CarryOutStep(const PlannedFile& file, const PlannedStep& step, char* buffer) {
  for (const std::string& folder : file.folders) {
    // EEXIST is accepted because each later step on the same file, and every file in the same
    // folder, makes the same folders again.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  for (const PlannedSession& session : step.sessions) {
    const int fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (session.truncate ? O_TRUNC : 0), 0644);
    if (fd < 0) return false;
    // all_of stops at the first failed write, but the descriptor is still closed before the
    // failure is returned.
    const bool written = std::all_of(session.writes.begin(), session.writes.end(),
                                     [fd, buffer](const PlannedWrite& write) { return WriteAll(fd, write, buffer); });
    // No fsync: a close is what the program relies on.
    if (::close(fd) != 0 || !written) return false;
  }
  return true;
}

}  // namespace

void FillContent(std::uint64_t seed, std::uint64_t offset, char* out, std::size_t length) {
  // Eight bytes from each mixed word.
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint64_t at = offset + i;
    // A new word is taken at the first byte, which may fall mid-word, and at every 8-byte
    // boundary. For example, offset 13 with length 5 uses bytes 5 to 7 of word 1 for i 0..2, then
    // word 2 from i 3.
    if (i == 0 || at % 8 == 0) word = Mix(seed ^ Mix(at / 8));
    out[i] = static_cast<char>((word >> (8 * (at % 8))) & 0xFF);
  }
}

std::string Content(std::uint64_t seed, std::size_t size) {
  std::string bytes(size, '\0');
  FillContent(seed, 0, bytes.data(), size);
  return bytes;
}

WritePlan MakeWritePlan(const std::filesystem::path& folder, int round, std::uint32_t seed) {
  std::mt19937_64 rng(seed);
  WritePlan plan;
  const std::string r = std::to_string(round);
  for (int index = 0; index < kFilesPerRound; ++index) {
    const std::string i = std::to_string(index);
    PlannedFile file;
    // Short names, long names, and a third of the files two folders down.
    switch (index % 3) {
      // In round 0, index 2 lands in "round 0/part 0" and index 5 in "round 0/part 1". The folders
      // are listed parent first so CarryOutStep can create them in order.
      case 0:
        file.name = "R" + r + "F" + i + ".BIN";
        break;
      case 1:
        file.name = "round " + r + " file " + i + " with a long name.data";
        break;
      default: {
        const std::string top = "round " + r;
        const std::string part = top + "/part " + std::to_string(index % 2);
        file.folders = {(folder / top).string(), (folder / part).string()};
        file.name = part + "/f" + i + ".bin";
        break;
      }
    }
    file.path = (folder / file.name).string();
    plan.files.push_back(std::move(file));
  }
  for (int number = 0; number < kStepsPerRound; ++number) {
    PlannedStep step;
    step.file = static_cast<std::size_t>(number % kFilesPerRound);
    step.seed = Mix(seed * 1000003ull + static_cast<std::uint64_t>(number));
    // The size and SessionsFor both draw from the same rng after the seed is set, so the plan
    // depends on this call order staying fixed.
    step.size = FileSize(rng, number);
    step.sessions = SessionsFor(static_cast<Shape>((number + round) % kShapes), rng, step.seed, step.size);
    step.report = std::to_string(number) + "\n";
    for (const PlannedSession& session : step.sessions) {
      // longestWrite sizes the writer's buffer. An Overwritten first version can reach 320 KiB
      // plus 16 KiB.
      for (const PlannedWrite& write : session.writes) plan.longestWrite = std::max(plan.longestWrite, write.length);
    }
    plan.steps.push_back(std::move(step));
  }
  return plan;
}

int CarryOut(const WritePlan& plan, char* buffer, int reportFd) {
  for (const PlannedStep& step : plan.steps) {
    if (!CarryOutStep(plan.files[step.file], step, buffer)) return 1;
    // The report goes out only after the step's last close succeeded. A short write to the pipe
    // ends the run with 1.
    if (::write(reportFd, step.report.data(), step.report.size()) != static_cast<ssize_t>(step.report.size())) {
      return 1;
    }
  }
  return 0;
}

}  // namespace cardcrash_test
