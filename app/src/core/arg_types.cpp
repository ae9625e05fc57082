/*
 * Converts JSON arguments into the types commands take. Each convert returns the value, or none
 * with a reason written into `reason`. describe_json words the received value for those reasons.
 */
#include "core/arg_types.h"

#include <limits>

#include "base/numbers.h"

namespace pelmoran {

// true gives "boolean `true`", 3 gives "integer `3`", and "a" gives "string "a"", because dump
// keeps the quotes.
std::string describe_json(const host::Json& v) {
  switch (v.type()) {
    case host::Json::value_t::null:
      return "null";
    case host::Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case host::Json::value_t::number_integer:
    case host::Json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case host::Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case host::Json::value_t::string:
      return "string " + v.dump();
    case host::Json::value_t::array:
      return "sequence";
    case host::Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

namespace {

// For "x" expected as u32, this gives "invalid type: string "x", expected u32".
std::string mismatch(const host::Json& v, const char* expected) {
  return "invalid type: " + describe_json(v) + ", expected " + expected;
}

template <class U>
std::optional<U> unsigned_from(const host::Json& v, std::string& reason, const char* name) {
  if (v.is_number_unsigned()) {
    uint64_t n = v.get<uint64_t>();
    if (n <= std::numeric_limits<U>::max()) return static_cast<U>(n);
    reason = "invalid value: " + describe_json(v) + ", expected " + name;
    return std::nullopt;
  }
  if (v.is_number_integer()) {  // a signed integer, as JSON built in the program holds
    const int64_t n = v.get<int64_t>();
    if (n >= 0 && static_cast<uint64_t>(n) <= std::numeric_limits<U>::max()) return static_cast<U>(n);
    reason = "invalid value: " + describe_json(v) + ", expected " + name;
    return std::nullopt;
  }
  reason = mismatch(v, name);
  return std::nullopt;
}

}  // namespace

template <>
std::optional<bool> convert<bool>(const host::Json& v, std::string& reason) {
  if (v.is_boolean()) return v.get<bool>();
  reason = mismatch(v, "a boolean");
  return std::nullopt;
}

template <>
std::optional<double> convert<double>(const host::Json& v, std::string& reason) {
  // Integers are accepted too and converted to double.
  if (v.is_number()) return v.get<double>();
  reason = mismatch(v, "f64");
  return std::nullopt;
}

template <>
std::optional<float> convert<float>(const host::Json& v, std::string& reason) {
  if (v.is_number()) return saturate_to_f32(v.get<double>());
  reason = mismatch(v, "f32");
  return std::nullopt;
}

template <>
std::optional<uint32_t> convert<uint32_t>(const host::Json& v, std::string& reason) {
  return unsigned_from<uint32_t>(v, reason, "u32");
}

template <>
std::optional<uint64_t> convert<uint64_t>(const host::Json& v, std::string& reason) {
  return unsigned_from<uint64_t>(v, reason, "u64");
}

template <>
std::optional<std::string> convert<std::string>(const host::Json& v, std::string& reason) {
  if (v.is_string()) return v.get<std::string>();
  reason = mismatch(v, "a string");
  return std::nullopt;
}

// [[0,0,10,10]] gives one rect, and [] gives none. The first bad item ends the conversion, and a
// bad number leaves convert<double>'s reason in place.
template <>
std::optional<HotRects> convert<HotRects>(const host::Json& v, std::string& reason) {
  if (!v.is_array()) {
    reason = mismatch(v, "a sequence");
    return std::nullopt;
  }
  HotRects rects;
  rects.reserve(v.size());
  for (const auto& item : v) {
    if (!item.is_array()) {
      reason = mismatch(item, "an array of length 4");
      return std::nullopt;
    }
    if (item.size() != 4) {
      reason = "invalid length " + std::to_string(item.size()) + ", expected an array of length 4";
      return std::nullopt;
    }
    HotRect r{};
    for (size_t i = 0; i < 4; ++i) {
      auto n = convert<double>(item[i], reason);
      if (!n) return std::nullopt;
      r[i] = *n;
    }
    rects.push_back(r);
  }
  return rects;
}

}  // namespace pelmoran
