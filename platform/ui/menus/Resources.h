// A program's resources: menus, menu bars, dialog templates, strings, icons and accelerator
// tables, kept as C++ tables in the program itself. A module handle (HINSTANCE) names one such
// set of tables; the program's own set is registered once at start and is what
// GetModuleHandleW(nullptr) answers.
//
// The tables are defined by the layers that read them (menus here, menu bars by the shell,
// dialog templates, icons and accelerators by the framework); a module only lists them by id.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/ui/window/WindowTypes.h"

namespace platform {

struct MenuTemplate;
struct MenuBarTemplate;
struct DialogTemplate;
struct IconResource;
struct AcceleratorTable;

template <class Resource>
struct ResourceEntry {
  int id = 0;
  const Resource* resource = nullptr;
};

struct StringEntry {
  int id = 0;
  std::u16string_view text;
};

// Programs list only the kinds they have, with designated initializers.
struct ResourceModule {
  std::span<const ResourceEntry<MenuTemplate>> menus = {};
  std::span<const ResourceEntry<MenuBarTemplate>> menuBars = {};
  std::span<const ResourceEntry<DialogTemplate>> dialogs = {};
  std::span<const ResourceEntry<IconResource>> icons = {};
  std::span<const ResourceEntry<AcceleratorTable>> accelerators = {};
  std::span<const StringEntry> strings = {};
};

// The handle of a module; the module must outlive every use of the handle (programs keep their
// tables as static constants).
HINSTANCE ModuleHandle(const ResourceModule& module);
// The tables behind a handle; null for a null handle.
const ResourceModule* ModuleOf(HINSTANCE instance);

// Makes `module` the program's own (GetModuleHandleW(nullptr)). Set once, before the first
// window; later calls replace it.
void SetProgramModule(const ResourceModule& module);
// The program's own module for a null name; null for any other name (a program sees only its
// own resources) or when none was registered.
HINSTANCE GetModuleHandleW(const char16_t* moduleName);

// The table entry with that id, or null.
template <class Resource>
const Resource* FindResource(std::span<const ResourceEntry<Resource>> entries, int id) {
  for (const auto& entry : entries) {
    if (entry.id == id) return entry.resource;
  }
  return nullptr;
}

inline constexpr std::uint32_t ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// LoadStringW: copies string `id` into the buffer (cut to fit, zero-terminated) and answers
// the number of characters copied; 0 when the module has no such string. Callers that want the
// string without copying use LoadStringView.
int LoadStringW(HINSTANCE instance, UINT id, char16_t* buffer, int capacity);
// The string itself; empty when there is none.
std::u16string_view LoadStringView(HINSTANCE instance, UINT id);

}  // namespace platform
