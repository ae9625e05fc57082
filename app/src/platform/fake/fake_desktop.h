/*
 * Serves the desktop queries against FakeBackend's windows, found by native handle, so moving or
 * resizing here changes the same FakeWindow the backend reports; the cursor and user state are
 * returned from public fields as set. An unknown handle or a name in failing makes the call report
 * failure.
 */
#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/fake/fake_backend.h"

namespace platform::fake {

// The desktop services over the fake backend's windows (by native handle).
class FakeDesktop final : public Desktop {
 public:
  explicit FakeDesktop(FakeBackend& backend) : backend_(backend) {}

  std::optional<host::Point> cursor{host::Point{0, 0}};  // none: the query fails
  std::optional<UserState> state{UserState::normal};     // none: the query fails
  std::set<std::string> failing;                          // operation names that fail
  std::vector<std::string> calls;

  std::optional<host::Point> cursor_pos() override { return cursor; }

  std::optional<Rect> window_rect(uintptr_t native) override {
    auto* w = backend_.window_by_handle(native);
    if (!w || failing.count("window_rect")) return std::nullopt;
    // Right and bottom are added in 64 bits before narrowing: a window at x 100 with width 200
    // gives left 100, right 300.
    return Rect{w->position.x, w->position.y, static_cast<int32_t>(w->position.x + static_cast<int64_t>(w->size.width)),
                static_cast<int32_t>(w->position.y + static_cast<int64_t>(w->size.height))};
  }

  bool move_window(uintptr_t native, int32_t x, int32_t y) override {
    // Recorded before the lookup, so failed moves appear in calls too.
    calls.push_back("move_window " + std::to_string(x) + "," + std::to_string(y));
    auto* w = backend_.window_by_handle(native);
    if (!w || failing.count("move_window")) return false;
    w->position = {x, y};
    return true;
  }

  bool set_window_bounds(uintptr_t native, int32_t x, int32_t y, int32_t width, int32_t height) override {
    calls.push_back("set_window_bounds " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) +
                    "," + std::to_string(height));
    auto* w = backend_.window_by_handle(native);
    if (!w || failing.count("set_window_bounds")) return false;
    w->position = {x, y};
    // Negative sizes clamp to zero: a width of -5 is stored as 0.
    w->size = {static_cast<uint32_t>(width < 0 ? 0 : width), static_cast<uint32_t>(height < 0 ? 0 : height)};
    return true;
  }

  bool keep_no_activate(uintptr_t native) override {
    auto* w = backend_.window_by_handle(native);
    // An unknown handle is logged as "?" and makes the call return false.
    calls.push_back("keep_no_activate " + (w ? w->options.label : std::string("?")));
    return w && !failing.count("keep_no_activate");
  }

  std::optional<UserState> user_state() override { return state; }

 private:
  FakeBackend& backend_;
};

}  // namespace platform::fake
