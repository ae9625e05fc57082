#pragma once
// Scale factors (DPI / 96) and logical-to-physical conversion.
#include <windows.h>

#include <cstdint>

#include "host/geometry.h"

namespace platform::win32 {

double window_scale(HWND hwnd);
double monitor_scale(HMONITOR monitor);

// A coordinate or length in physical pixels: logical values are multiplied by
// the scale factor and rounded to the nearest pixel, within the int32 range.
int32_t to_physical(double value, host::Unit unit, double scale);

}  // namespace platform::win32
