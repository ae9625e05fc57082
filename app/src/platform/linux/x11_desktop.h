#pragma once
// The desktop services on X11, reached from any thread over a connection of
// their own (GTK stays on the main thread). Coordinates are X's: physical.
#include <memory>
#include <mutex>

#include "platform/desktop.h"
#include "platform/linux/x_connection.h"

namespace platform::linux_desktop {

class X11Desktop final : public Desktop {
 public:
  std::optional<host::Point> cursor_pos() override;
  std::optional<Rect> window_rect(uintptr_t native) override;
  std::optional<host::Point> cursor_in_window(uintptr_t native) override;
  bool move_window(uintptr_t native, int32_t x, int32_t y) override;
  bool set_window_bounds(uintptr_t native, int32_t x, int32_t y, int32_t width, int32_t height) override;
  bool keep_no_activate(uintptr_t native) override;
  std::optional<UserState> user_state() override;

 private:
  XConnection& x();

  std::once_flag opened_;
  std::unique_ptr<XConnection> connection_;  // opened on first use, after GTK's
};

}  // namespace platform::linux_desktop
