// What a driver may ask about the program whose call it serves: the CeGetCallerTrust and
// MapCallerPtr roles. On the device a driver's caller may be any process; here the product's
// driver is reached only from inside the process that hosts it (the device host), whose
// callers are all trusted and share its address space.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint32_t OEM_CERTIFY_FALSE = 0;
inline constexpr std::uint32_t OEM_CERTIFY_RUN = 1;
inline constexpr std::uint32_t OEM_CERTIFY_TRUST = 2;

class CallerAccess {
 public:
  virtual ~CallerAccess() = default;
  // The trust level of the caller that the current thread serves.
  virtual std::uint32_t GetCallerTrust() = 0;
  // The caller's buffer of `length` bytes as this module may address it, or null when the
  // caller may not hand it over.
  virtual void* MapCallerPointer(void* pointer, std::uint32_t length) = 0;
};

// The process-wide one: every caller is fully trusted, and pointers map to themselves.
CallerAccess& ThisCallerAccess();

// Puts a stand-in in place of the process-wide one while it lives; for tests.
class ScopedCallerAccess {
 public:
  explicit ScopedCallerAccess(CallerAccess& replacement);
  ~ScopedCallerAccess();
  ScopedCallerAccess(const ScopedCallerAccess&) = delete;
  ScopedCallerAccess& operator=(const ScopedCallerAccess&) = delete;

 private:
  CallerAccess* previous_;
};

}  // namespace platform
