/*
 * Gives Win32-style registry handles over Registry::Impl. Registry opens, creates and deletes keys
 * from a root, and each success fills a RegistryKey with a State that names the Impl and the key's
 * location. The key's methods pass that location back to Impl with their arguments. Results are
 * Win32 error codes, and a closed handle answers ERROR_INVALID_HANDLE. The string and DWORD
 * helpers turn text and numbers into the little-endian bytes stored, and back.
 */
#include "platform/registry/Registry.h"

#include <algorithm>

#include "platform/core/Win32Errors.h"
#include "platform/core/Wipe.h"
#include "platform/registry/RegistryImpl.h"

namespace platform {

namespace {

std::vector<std::byte> StringBytes(std::u16string_view text) {
  std::vector<std::byte> bytes;
  // Code units are stored low byte first with a zero terminator: "ab" becomes 61 00 62 00 00 00,
  // six bytes, which is what the reserve counts.
  bytes.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::byte>(c & 0xFF));
    bytes.push_back(static_cast<std::byte>(c >> 8));
  }
  bytes.push_back(std::byte{0});
  bytes.push_back(std::byte{0});
  return bytes;
}

// The text up to its first zero; an odd last byte is no character.
std::u16string StringFromBytes(const std::vector<std::byte>& bytes) {
  std::u16string text;
  // The test i + 1 < size stops before a lone last byte, so five bytes give at most two
  // characters.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto c =
        static_cast<char16_t>(std::to_integer<unsigned>(bytes[i]) | std::to_integer<unsigned>(bytes[i + 1]) << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

std::uint32_t DwordFromBytes(const std::vector<std::byte>& bytes) {
  std::uint32_t number = 0;
  // Reads four bytes, low byte first; QueryDword checks that there are exactly four before calling
  // this.
  for (std::size_t i = 0; i < 4; ++i) number |= std::to_integer<std::uint32_t>(bytes[i]) << (8 * i);
  return number;
}

}  // namespace

// State holds a raw pointer to the Impl owned by Registry, so a RegistryKey must be closed or gone
// before its Registry is destroyed.
struct RegistryKey::State {
  Registry::Impl* registry;
  KeyLocation location;
};

Registry::Registry(const Device& device) : impl_(std::make_unique<Impl>(device)) {}

// Defined here, where Impl is complete, as unique_ptr's deleter requires; the RegistryKey members
// below are defined here for State for the same reason.
Registry::~Registry() = default;

std::uint32_t Registry::OpenKey(RootKey root, std::u16string_view path, RegistryKey& out) {
  KeyLocation found;
  const std::uint32_t result = impl_->Open(impl_->Root(root), path, found);
  // out is set even on failure, so an error closes any key it held before.
  out.Attach(result, impl_.get(), found);
  return result;
}

std::uint32_t Registry::CreateKey(RootKey root, std::u16string_view path, RegistryKey& out, bool* created) {
  KeyLocation found;
  const std::uint32_t result = impl_->Create(impl_->Root(root), path, found, created);
  out.Attach(result, impl_.get(), found);
  return result;
}

std::uint32_t Registry::DeleteKey(RootKey root, std::u16string_view path) {
  return impl_->Delete(impl_->Root(root), path);
}

RegistryKey::RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

bool RegistryKey::isOpen() const { return state_ != nullptr; }

void RegistryKey::Close() { state_.reset(); }

void RegistryKey::Attach(std::uint32_t result, Registry::Impl* registry, const KeyLocation& location) {
  if (result == ERROR_SUCCESS) {
    // Each handle gets its own State holding a copy of the location.
    state_ = std::make_unique<State>(State{registry, location});
  } else {
    state_.reset();
  }
}

std::uint32_t RegistryKey::OpenSubkey(std::u16string_view path, RegistryKey& out) const {
  if (!state_) return ERROR_INVALID_HANDLE;
  Registry::Impl* registry = state_->registry;
  KeyLocation found;
  const std::uint32_t result = registry->Open(state_->location, path, found);
  out.Attach(result, registry, found);
  return result;
}

std::uint32_t RegistryKey::CreateSubkey(std::u16string_view path, RegistryKey& out, bool* created) const {
  if (!state_) return ERROR_INVALID_HANDLE;
  Registry::Impl* registry = state_->registry;
  KeyLocation found;
  const std::uint32_t result = registry->Create(state_->location, path, found, created);
  out.Attach(result, registry, found);
  return result;
}

std::uint32_t RegistryKey::DeleteSubkey(std::u16string_view path) const {
  if (!state_) return ERROR_INVALID_HANDLE;
  return state_->registry->Delete(state_->location, path);
}

std::uint32_t RegistryKey::SetValue(std::u16string_view name, std::uint32_t type,
                                    std::span<const std::byte> data) const {
  if (!state_) return ERROR_INVALID_HANDLE;
  return state_->registry->SetValue(state_->location, name, type, data);
}

std::uint32_t RegistryKey::SetString(std::u16string_view name, std::u16string_view text) const {
  std::vector<std::byte> bytes = StringBytes(text);
  // The bytes are wiped when the function returns, on every path, since a value may carry a card
  // key.
  const WipeOnExit wipe(bytes);
  return SetValue(name, REG_SZ, bytes);
}

std::uint32_t RegistryKey::SetDword(std::u16string_view name, std::uint32_t number) const {
  // Stored low byte first: 0x12345678 becomes 78 56 34 12.
  const std::byte bytes[4] = {static_cast<std::byte>(number & 0xFF), static_cast<std::byte>((number >> 8) & 0xFF),
                              static_cast<std::byte>((number >> 16) & 0xFF), static_cast<std::byte>(number >> 24)};
  return SetValue(name, REG_DWORD, bytes);
}

std::uint32_t RegistryKey::QueryValue(std::u16string_view name, std::uint32_t* type, std::byte* data,
                                      std::uint32_t* size) const {
  if (!state_) return ERROR_INVALID_HANDLE;
  // A buffer given without its size could not be bounds-checked.
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  StoredValue value;
  const std::uint32_t result = state_->registry->FindValue(state_->location, name, value);
  if (result != ERROR_SUCCESS) return result;
  if (type != nullptr) *type = value.type;
  if (size == nullptr) return ERROR_SUCCESS;
  const auto needed = static_cast<std::uint32_t>(value.data.size());
  // A 6-byte value with *size 4 sets *size to 6 and returns ERROR_MORE_DATA, copying nothing; null
  // data with a size only reports the 6.
  if (data != nullptr && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data != nullptr) std::copy(value.data.begin(), value.data.end(), data);
  *size = needed;
  return ERROR_SUCCESS;
}

std::uint32_t RegistryKey::QueryString(std::u16string_view name, std::u16string& out) const {
  if (!state_) return ERROR_INVALID_HANDLE;
  StoredValue value;
  const std::uint32_t result = state_->registry->FindValue(state_->location, name, value);
  if (result != ERROR_SUCCESS) return result;
  // REG_EXPAND_SZ text is returned as stored, with no variables expanded.
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return ERROR_INVALID_DATATYPE;
  out = StringFromBytes(value.data);
  return ERROR_SUCCESS;
}

std::uint32_t RegistryKey::QueryDword(std::u16string_view name, std::uint32_t& out) const {
  if (!state_) return ERROR_INVALID_HANDLE;
  StoredValue value;
  const std::uint32_t result = state_->registry->FindValue(state_->location, name, value);
  if (result != ERROR_SUCCESS) return result;
  // A DWORD of any other length is refused rather than read short or padded.
  if (value.type != REG_DWORD || value.data.size() != 4) return ERROR_INVALID_DATATYPE;
  out = DwordFromBytes(value.data);
  return ERROR_SUCCESS;
}

std::uint32_t RegistryKey::DeleteValue(std::u16string_view name) const {
  if (!state_) return ERROR_INVALID_HANDLE;
  return state_->registry->DeleteValue(state_->location, name);
}

std::uint32_t RegistryKey::EnumSubkey(std::uint32_t index, std::u16string& name) const {
  if (!state_) return ERROR_INVALID_HANDLE;
  return state_->registry->SubkeyAt(state_->location, index, name);
}

std::uint32_t RegistryKey::EnumValue(std::uint32_t index, std::u16string& name, std::uint32_t* type,
                                     std::vector<std::byte>* data) const {
  if (!state_) return ERROR_INVALID_HANDLE;
  NamedValue found;
  const std::uint32_t result = state_->registry->ValueAt(state_->location, index, found);
  if (result != ERROR_SUCCESS) return result;
  name = std::move(found.name);
  if (type != nullptr) *type = found.value.type;
  if (data != nullptr) *data = std::move(found.value.data);
  return ERROR_SUCCESS;
}

std::uint32_t RegistryKey::QueryInfo(std::uint32_t* subkeys, std::uint32_t* values) const {
  if (!state_) return ERROR_INVALID_HANDLE;
  return state_->registry->Counts(state_->location, subkeys, values);
}

Registry& ThisRegistry() {
  // Built on the first call, with the thread-safe initialization C++ gives function-local statics,
  // and kept until the process exits.
  static Registry registry(ThisDevice());
  return registry;
}

}  // namespace platform
