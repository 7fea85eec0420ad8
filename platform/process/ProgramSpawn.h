// Starting a host program with one argument and leaving it to run: no shell, no inherited
// signal mask, reaped in the background so that no zombie remains.
#pragma once

#include <string>

namespace platform {

enum class SpawnSearch {
  Exact,  // the program is a path
  Path,   // a bare name is looked up in PATH
};

// An empty argument passes none. False, with the last error set, when the host cannot start it.
bool SpawnDetached(const std::string& program, const std::string& argument, SpawnSearch search);

}  // namespace platform
