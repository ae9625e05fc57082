#pragma once
// The desktop as the watchers and the sync window commands see it: the real
// cursor and native windows, reached directly from any thread.
#include <cstdint>
#include <optional>

#include "host/geometry.h"

namespace platform {

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const Rect&) const = default;
};

// What the shell says about the user's activity. `busy` covers a full-screen
// application (on Windows also Direct3D full screen and presentation mode).
enum class UserState { normal, busy };

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Physical screen pixels; none when the system cannot tell.
  virtual std::optional<host::Point> cursor_pos() = 0;
  // The outer rectangle of a native window, physical pixels.
  virtual std::optional<Rect> window_rect(uintptr_t native) = 0;
  // The cursor relative to the top-left corner of an undecorated window,
  // physical pixels (the difference wraps as 32-bit integers); none when the
  // window cannot be read. A cursor that cannot be read counts as (0, 0).
  // Backends that can ask both in one request do.
  virtual std::optional<host::Point> cursor_in_window(uintptr_t native) {
    auto rect = window_rect(native);
    if (!rect) return std::nullopt;
    const host::Point cursor = cursor_pos().value_or(host::Point{0, 0});
    return host::Point{static_cast<int32_t>(static_cast<int64_t>(cursor.x) - rect->left),
                       static_cast<int32_t>(static_cast<int64_t>(cursor.y) - rect->top)};
  }
  // Moves without resizing, activating or changing the z-order.
  virtual bool move_window(uintptr_t native, int32_t x, int32_t y) = 0;
  // Moves and resizes in one step, without activating or changing the z-order.
  virtual bool set_window_bounds(uintptr_t native, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  // Keeps the window from taking focus and off the taskbar (after every
  // change of its click-through state, which may rewrite its styles).
  virtual bool keep_no_activate(uintptr_t native) = 0;
  // None when the query fails.
  virtual std::optional<UserState> user_state() = 0;
};

}  // namespace platform
