#pragma once
#include "platform/desktop.h"

namespace platform::win32 {

// The cursor and native windows through user32, callable from any thread.
class SystemDesktop final : public Desktop {
 public:
  std::optional<host::Point> cursor_pos() override;
  std::optional<Rect> window_rect(uintptr_t native) override;
  bool move_window(uintptr_t native, int32_t x, int32_t y) override;
  bool set_window_bounds(uintptr_t native, int32_t x, int32_t y, int32_t width, int32_t height) override;
  bool keep_no_activate(uintptr_t native) override;
  std::optional<UserState> user_state() override;
};

}  // namespace platform::win32
