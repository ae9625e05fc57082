// Argument conversion: every JSON value converts to each declared type or
// gives a reason; what converts keeps the value it came from.
#include <cmath>
#include <limits>

#include "fuzz.h"
#include "core/arg_types.h"

using host::Json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Json v = Json::parse(text_of(data, size), nullptr, false);
  if (v.is_discarded()) return 0;
  auto check = [&](auto value, const std::string& reason) {
    if (!value) FUZZ_CHECK(!reason.empty());
    return value;
  };
  std::string reason;
  if (auto b = check(pelmoran::convert<bool>(v, reason), reason)) FUZZ_CHECK(v.is_boolean() && *b == v.get<bool>());
  reason.clear();
  if (auto f = check(pelmoran::convert<float>(v, reason), reason)) {
    // A number past the float range gives the largest float of its sign, never
    // an infinity (UBSan does not see a double that overflows a float); one
    // within it gives the float nearest to it.
    FUZZ_CHECK(v.is_number() && std::isfinite(*f));
    const double d = v.get<double>();
    constexpr double max = std::numeric_limits<float>::max();
    if (std::fabs(d) > max) FUZZ_CHECK(*f == static_cast<float>(std::copysign(max, d)));
    else FUZZ_CHECK(*f == static_cast<float>(d));
  }
  reason.clear();
  if (auto d = check(pelmoran::convert<double>(v, reason), reason)) FUZZ_CHECK(v.is_number() && !std::isnan(*d));
  reason.clear();
  if (auto u = check(pelmoran::convert<uint32_t>(v, reason), reason)) FUZZ_CHECK(v.is_number() && double(*u) == v.get<double>());
  reason.clear();
  if (auto u = check(pelmoran::convert<uint64_t>(v, reason), reason)) FUZZ_CHECK(v.is_number());
  reason.clear();
  if (auto s = check(pelmoran::convert<std::string>(v, reason), reason)) FUZZ_CHECK(v.is_string() && *s == v.get<std::string>());
  reason.clear();
  if (auto rects = check(pelmoran::convert<pelmoran::HotRects>(v, reason), reason)) {
    FUZZ_CHECK(v.is_array() && rects->size() == v.size());
  }
  FUZZ_CHECK(!pelmoran::describe_json(v).empty());
  return 0;
}
