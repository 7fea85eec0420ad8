// Reading the arguments of a call that a client sent the device host.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

namespace platform {

// A number field as clients send it: a non-negative integer within the type. A fraction, a sign,
// a boolean or a value past the type is refused rather than converted, so it can never be
// rounded or wrapped onto a real handle, sector or length (and no out-of-range float is ever
// converted). A missing field throws, as every missing argument does.
template <typename Number>
inline std::optional<Number> ExactNumber(const nlohmann::json& request, const char* field) {
  const nlohmann::json& value = request.at(field);
  std::uint64_t number = 0;
  if (value.is_number_unsigned()) {
    number = value.get<std::uint64_t>();
  } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    number = static_cast<std::uint64_t>(value.get<std::int64_t>());
  } else {
    return std::nullopt;
  }
  if (number > std::numeric_limits<Number>::max()) return std::nullopt;
  return static_cast<Number>(number);
}

}  // namespace platform
