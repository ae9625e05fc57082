#pragma once
// The screen through GDI: the monitor under a point and a copy of its pixels
// (layered windows included).
#include "platform/screen.h"

namespace platform::win32 {

class GdiScreen final : public ScreenCapture {
 public:
  std::optional<Rect> monitor_at(host::Point point) override;
  std::vector<uint8_t> copy_bgrx(const Rect& area) override;
};

}  // namespace platform::win32
