#pragma once
// The X server's screen: monitors from RandR, pixels of the root window
// (through shared memory when the server offers it).
#include "platform/linux/x_connection.h"
#include "platform/screen.h"

namespace platform::linux_desktop {

class X11Screen final : public ScreenCapture {
 public:
  std::optional<Rect> monitor_at(host::Point point) override;
  std::vector<uint8_t> copy_bgrx(const Rect& area) override;

 private:
  XConnection x_;
};

}  // namespace platform::linux_desktop
