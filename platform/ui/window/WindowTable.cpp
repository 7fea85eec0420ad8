#include "platform/ui/window/WindowTable.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <random>

#include "platform/core/Text.h"
#include "platform/ui/window/Styles.h"

namespace platform {

namespace {

std::atomic<std::uint32_t> gProcess{0};

void RenewProcess() { gProcess = static_cast<std::uint32_t>(::getpid()); }

// Every handle names its process and every lookup compares it, so the id is kept rather than
// asked of the kernel each time; a forked child renews it.
std::uint32_t ThisProcess() {
  static const bool kept = [] {
    RenewProcess();
    return ::pthread_atfork(nullptr, nullptr, RenewProcess) == 0;
  }();
  if (!kept) return static_cast<std::uint32_t>(::getpid());
  return gProcess;
}

}  // namespace

WindowTable& WindowTable::Get() {
  // Never destroyed: threads of the automation channel and of other libraries may still look
  // at windows while the process ends.
  static WindowTable& table = *new WindowTable;
  return table;
}

HWND WindowTable::NewHandle() {
  if (nextNumber_ == 0) {
    // A random start keeps a stale handle of an ended program from naming a window of a later
    // program that got the same process id.
    std::random_device random;
    nextNumber_ = (random() & 0x7FFFFFFF) | 0x10000;
  }
  const std::uint32_t number = nextNumber_++;
  if (nextNumber_ == 0) nextNumber_ = 0x10000;
  return HWND::Make(ThisProcess(), number);
}

std::shared_ptr<WindowRecord> WindowTable::Find(HWND window) const {
  if (!window || window.process() != ThisProcess()) return nullptr;
  const auto it = windows_.find(window.number());
  return it == windows_.end() ? nullptr : it->second;
}

void WindowTable::Insert(const std::shared_ptr<WindowRecord>& record) {
  windows_[record->handle.number()] = record;
  if (auto* siblings = Siblings(*record)) siblings->insert(siblings->begin(), record->handle);
}

void WindowTable::Remove(HWND window) {
  const auto record = Find(window);
  if (!record) return;
  if (auto* siblings = Siblings(*record)) std::erase(*siblings, window);
  windows_.erase(window.number());
  if (active == window) active = nullptr;
  if (focus == window) focus = nullptr;
  if (capture == window) capture = nullptr;
}

std::vector<HWND>* WindowTable::Siblings(const WindowRecord& record) {
  if (!record.parent) return &topLevels_;
  const auto parent = Find(record.parent);
  return parent ? &parent->children : nullptr;
}

void WindowTable::PlaceOnTop(const WindowRecord& record) {
  auto* siblings = Siblings(record);
  if (siblings == nullptr) return;
  std::erase(*siblings, record.handle);
  // Topmost windows stay above the others.
  auto position = siblings->begin();
  if ((record.exStyle & WS_EX_TOPMOST) == 0) {
    while (position != siblings->end()) {
      const auto other = Find(*position);
      if (!other || (other->exStyle & WS_EX_TOPMOST) == 0) break;
      ++position;
    }
  }
  siblings->insert(position, record.handle);
}

bool WindowTable::OwnedBy(const WindowRecord& record, HWND owner) const {
  // Owners are fixed at creation and name windows made earlier, so the chain ends.
  for (auto above = Find(record.owner); above; above = Find(above->owner)) {
    if (above->handle == owner) return true;
  }
  return false;
}

void WindowTable::BringToTop(const WindowRecord& record) {
  PlaceOnTop(record);
  if (record.parent) return;
  std::vector<std::shared_ptr<WindowRecord>> owned;  // lowest first
  for (auto window = topLevels_.rbegin(); window != topLevels_.rend(); ++window) {
    const auto other = Find(*window);
    if (other && OwnedBy(*other, record.handle)) owned.push_back(other);
  }
  for (const auto& other : owned) PlaceOnTop(*other);
}

void WindowTable::SendToBottom(const WindowRecord& record) {
  auto* siblings = Siblings(record);
  if (siblings == nullptr) return;
  std::erase(*siblings, record.handle);
  const auto owner = record.parent ? siblings->end() : std::find(siblings->begin(), siblings->end(), record.owner);
  siblings->insert(owner, record.handle);
}

RECT WindowTable::ScreenBounds(const WindowRecord& record) const {
  RECT bounds = record.bounds;
  for (auto parent = Find(record.parent); parent; parent = Find(parent->parent)) {
    OffsetRect(bounds, parent->bounds.left, parent->bounds.top);
  }
  return bounds;
}

bool WindowTable::ReallyVisible(const WindowRecord& record) const {
  if ((record.style & WS_VISIBLE) == 0) return false;
  for (auto parent = Find(record.parent); parent; parent = Find(parent->parent)) {
    if ((parent->style & WS_VISIBLE) == 0) return false;
  }
  return true;
}

std::shared_ptr<const WindowClassRecord> WindowTable::FindClass(std::u16string_view name) const {
  for (const auto& windowClass : classes_) {
    if (EqualsNoCase(windowClass->name, name)) return windowClass;
  }
  return nullptr;
}

bool IsRemoteHandle(HWND window) {
  return window && window != HWND_BROADCAST && window.process() != ThisProcess();
}

}  // namespace platform
