#pragma once
// Copies of the screen: which monitor holds a point, and the pixels of a
// rectangle of the desktop as the user sees it.
#include <cstdint>
#include <optional>
#include <vector>

#include "host/geometry.h"
#include "platform/desktop.h"

namespace platform {

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // The whole rectangle (taskbar included, not the work area) of the monitor
  // that holds `point`, in physical screen pixels; the primary monitor's when
  // no monitor holds it. None when the system cannot tell.
  virtual std::optional<Rect> monitor_at(host::Point point) = 0;
  // The pixels of `area` (physical screen pixels), 4 bytes each in the order
  // B, G, R and one unused byte, rows top-down, exactly width × height × 4
  // bytes. What cannot be read stays black: a copy never fails as a whole.
  virtual std::vector<uint8_t> copy_bgrx(const Rect& area) = 0;
};

// The system's screen (GDI on Windows, the X server on Linux).
ScreenCapture& system_screen_capture();

}  // namespace platform
