#pragma once
// The desktop services on X11, reached from any thread over a connection of
// their own (GTK stays on the main thread). Coordinates are X's: physical.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/desktop.h"
#include "platform/linux/x_connection.h"

namespace platform::linux_desktop {

class X11Desktop final : public Desktop {
 public:
  // `ask_every`: how long the pointer's place relative to a window may be
  // answered from what the server last said when no event has told of a
  // change. A warp by another program tells nothing (xdotool's absolute
  // moves are warps), and a click that follows one a few tenths of a second
  // later must find the window as the pointer's new place wants it.
  explicit X11Desktop(std::chrono::milliseconds ask_every = std::chrono::milliseconds(100))
      : ask_every_(ask_every) {}

  std::optional<host::Point> cursor_pos() override;
  std::optional<Rect> window_rect(uintptr_t native) override;
  std::optional<host::Point> cursor_in_window(uintptr_t native) override;
  bool move_window(uintptr_t native, int32_t x, int32_t y) override;
  bool set_window_bounds(uintptr_t native, int32_t x, int32_t y, int32_t width, int32_t height) override;
  bool keep_no_activate(uintptr_t native) override;
  std::optional<UserState> user_state() override;

 private:
  XConnection& x();

  struct Answer {
    uintptr_t window = 0;
    uint64_t changes = 0;  // the count of possible changes it was asked at
    std::chrono::steady_clock::time_point asked;
    host::Point at;
  };

  std::once_flag opened_;
  std::unique_ptr<XConnection> connection_;  // opened on first use, after GTK's
  const std::chrono::milliseconds ask_every_;
  std::atomic<uint64_t> own_moves_{0};
  std::mutex answer_mutex_;
  std::optional<Answer> last_answer_;
};

}  // namespace platform::linux_desktop
