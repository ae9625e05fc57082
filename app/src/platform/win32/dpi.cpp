/*
 * Turns DPI into scale factors relative to 96 and converts coordinates to whole physical pixels.
 */
#include "platform/win32/dpi.h"

#include <shellscalingapi.h>

#include <cmath>
#include <limits>

namespace platform::win32 {

namespace {
constexpr double kBaseDpi = 96.0;
}

double window_scale(HWND hwnd) {
  UINT dpi = GetDpiForWindow(hwnd);
  // GetDpiForWindow returns 0 for an invalid window, which falls back to 1.0; 144 dpi gives 1.5.
  return dpi ? dpi / kBaseDpi : 1.0;
}

double monitor_scale(HMONITOR monitor) {
  UINT x = 0;
  UINT y = 0;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0) return 1.0;
  return x / kBaseDpi;
}

int32_t to_physical(double value, host::Unit unit, double scale) {
  double v = unit == host::Unit::logical ? value * scale : value;
  // NaN has no integer value and becomes 0. Infinities and out-of-range values clamp, so logical
  // 2e9 at scale 1.5 gives INT32_MAX.
  if (std::isnan(v)) return 0;
  v = std::round(v);
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

}  // namespace platform::win32
