// Keeping what a process holds of card keys and passwords out of core dumps, out of other
// processes' reach and out of swap.
#pragma once

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace platform {

// The first step of every program that holds a card key or a password (the device host, the
// card manager, velnorctl, the dismount program). The process becomes non-dumpable: no core
// dump is written, and no other process of the user reads its memory through /proc or ptrace.
// Its core size limit drops to 0 besides, which a system that hands cores to a helper honours;
// the hard limit stays, so programs it starts may raise theirs. Nothing here is worth failing
// for: a call the system refuses leaves the process as it was.
inline void ProtectThisProcess() {
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  rlimit core{};
  if (::getrlimit(RLIMIT_CORE, &core) == 0) {
    core.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &core);
  }
}

// Keeps the pages under a buffer of key material in memory, out of swap, for the rest of the
// process. Best effort: the system may refuse (a locked-memory limit of 0, or one used up), and
// the caller goes on either way. Never undone, since a page may hold another secret as well.
// False when refused.
inline bool LockInMemory(const void* data, std::size_t size) {
  if (size == 0) return true;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t start = first & ~(page - 1);
  return ::mlock(reinterpret_cast<const void*>(start), first + size - start) == 0;
}

}  // namespace platform
