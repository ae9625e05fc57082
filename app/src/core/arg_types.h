#pragma once
// Conversion of a JSON argument to the type a command declares. A value that
// does not fit gives none and a description of the mismatch.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "host/json.h"

namespace pelmoran {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool is_optional_v = is_optional<T>::value;

// One hot rectangle as the main page sends it: x, y, w, h in logical pixels.
using HotRect = std::array<double, 4>;
using HotRects = std::vector<HotRect>;

// The JSON a declared type takes, as the command table names it: "boolean",
// "number", "unsigned integer", "string" or "array".
template <class T>
constexpr const char* json_type_name() {
  if constexpr (is_optional_v<T>) {
    return json_type_name<typename T::value_type>();
  } else if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_floating_point_v<T>) {
    return "number";
  } else if constexpr (std::is_unsigned_v<T>) {
    return "unsigned integer";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else {
    static_assert(std::is_same_v<T, HotRects>, "an argument type without a JSON name");
    return "array";
  }
}

// How a JSON value is named in a mismatch description.
std::string describe_json(const host::Json& value);

template <class T>
std::optional<T> convert(const host::Json& v, std::string& reason);

template <>
std::optional<bool> convert<bool>(const host::Json& v, std::string& reason);
template <>
std::optional<float> convert<float>(const host::Json& v, std::string& reason);
template <>
std::optional<double> convert<double>(const host::Json& v, std::string& reason);
template <>
std::optional<uint32_t> convert<uint32_t>(const host::Json& v, std::string& reason);
template <>
std::optional<uint64_t> convert<uint64_t>(const host::Json& v, std::string& reason);
template <>
std::optional<std::string> convert<std::string>(const host::Json& v, std::string& reason);
template <>
std::optional<HotRects> convert<HotRects>(const host::Json& v, std::string& reason);

}  // namespace pelmoran
