/*
 * Turns a program's resource tables into module handles and back, and answers string lookups from
 * them. A handle is the table set's own address cast to HINSTANCE, so ModuleHandle and ModuleOf
 * undo each other. SetProgramModule stores the program's own set in a process-wide atomic slot
 * that GetModuleHandleW reads. LoadStringView scans a module's string table, and LoadStringW
 * copies what it finds into a caller's buffer.
 */
#include "platform/ui/menus/Resources.h"

#include <algorithm>
#include <atomic>

#include "platform/core/Win32Errors.h"

namespace platform {

namespace {

// A function-local static is initialized on first call, so the slot can be used even from other
// static initializers. It is atomic so registering and reading may happen on different threads.
std::atomic<const ResourceModule*>& ProgramModule() {
  static std::atomic<const ResourceModule*> module{nullptr};
  return module;
}

}  // namespace

HINSTANCE ModuleHandle(const ResourceModule& module) {
  // A handle is the address of the tables: nothing to look up, nothing to free.
  return reinterpret_cast<HINSTANCE>(const_cast<ResourceModule*>(&module));
}

const ResourceModule* ModuleOf(HINSTANCE instance) { return reinterpret_cast<const ResourceModule*>(instance); }

void SetProgramModule(const ResourceModule& module) { ProgramModule() = &module; }

HINSTANCE GetModuleHandleW(const char16_t* moduleName) {
  const ResourceModule* module = ProgramModule().load();
  // Any non-null name fails here, including the program's own.
  if (moduleName != nullptr || module == nullptr) return nullptr;
  return ModuleHandle(*module);
}

std::u16string_view LoadStringView(HINSTANCE instance, UINT id) {
  const ResourceModule* module = ModuleOf(instance);
  if (module == nullptr) return {};
  // The scan is linear, and when two entries share an id the first one wins.
  for (const StringEntry& entry : module->strings) {
    if (entry.id == static_cast<int>(id)) return entry.text;
  }
  return {};
}

int LoadStringW(HINSTANCE instance, UINT id, char16_t* buffer, int capacity) {
  const std::u16string_view text = LoadStringView(instance, id);
  // The buffer is checked after the lookup, so a bad buffer fails with ERROR_INVALID_PARAMETER
  // whether or not the string exists.
  if (buffer == nullptr || capacity <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // An entry whose text is empty is answered exactly like a missing one.
  if (text.empty()) {
    buffer[0] = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  // One slot is kept for the terminator: a 5-character string in a buffer of capacity 4 copies 3
  // characters and returns 3.
  const std::size_t count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity) - 1);
  std::copy_n(text.begin(), count, buffer);
  buffer[count] = 0;
  return static_cast<int>(count);
}

}  // namespace platform
