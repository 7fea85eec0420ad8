// What one round's writer does to a mounted card folder: a fixed number of steps, each writing
// one file and closing it (without fsync), and a file's bytes are known from its step alone. The
// round's files are written once and then rewritten again and again, so the writer is still busy
// whenever the host is killed while the card's space stays bounded. Steps vary: one write or
// several, a first version replaced, a file extended, a stretch patched in place after a close;
// a third of the files sit two folders down.
//
// The plan is made in full before the writer forks, and carrying it out only makes system calls
// into buffers the plan owns: nothing allocates between fork and exit in a process with threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cardcrash_test {

// Deterministic bytes: byte k of the content `seed` depends on (seed, k) alone, so any stretch
// can be made on its own.
void FillContent(std::uint64_t seed, std::uint64_t offset, char* out, std::size_t length);
std::string Content(std::uint64_t seed, std::size_t size);

// One pwrite of `length` bytes of content `seed`, taken from and put at `offset`.
struct PlannedWrite {
  std::uint64_t offset = 0;
  std::size_t length = 0;
  std::uint64_t seed = 0;
};

// open (with O_TRUNC when `truncate`), the writes in order, close.
struct PlannedSession {
  bool truncate = true;
  std::vector<PlannedWrite> writes;
};

struct PlannedStep {
  std::size_t file = 0;  // index into WritePlan::files
  std::vector<PlannedSession> sessions;
  std::uint64_t seed = 0;  // after the step the file holds Content(seed, size)
  std::size_t size = 0;
  std::string report;  // the line the writer sends once the step's last close succeeded
};

// Paths are whole host paths, joined when the plan is made.
struct PlannedFile {
  std::string name;                  // relative to the card's folder
  std::string path;                  // the same under the folder
  std::vector<std::string> folders;  // made first, parents before children
};

struct WritePlan {
  std::vector<PlannedFile> files;
  std::vector<PlannedStep> steps;
  std::size_t longestWrite = 0;
};

// The same plan for the same folder, round and seed, on every machine. File names carry the
// round, so no two rounds write the same file.
WritePlan MakeWritePlan(const std::filesystem::path& folder, int round, std::uint32_t seed);

// Carries out the plan's steps in this process, sending each step's report line to `reportFd`
// once its last close returned success. Stops at the first failing call. `buffer` holds at least
// plan.longestWrite bytes. Makes system calls only, so it may run in a child forked from a
// process with threads; answers 0 when every step was done, 1 when a call failed.
int CarryOut(const WritePlan& plan, char* buffer, int reportFd);

}  // namespace cardcrash_test
