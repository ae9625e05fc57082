#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace pelmoran {

// Rounds half away from zero and saturates to the 32-bit range; NaN gives 0.
inline int32_t round_to_i32(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// Truncates toward zero and saturates to the 32-bit range; NaN gives 0.
inline int32_t trunc_to_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// A double as the nearest 32-bit float, saturated to the float range (a cast
// of a value outside it is undefined); NaN stays NaN.
inline float saturate_to_f32(double v) {
  constexpr double max = std::numeric_limits<float>::max();
  if (v > max) return std::numeric_limits<float>::max();
  if (v < -max) return std::numeric_limits<float>::lowest();
  return static_cast<float>(v);
}

// 32-bit arithmetic that wraps instead of overflowing.
inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace pelmoran
