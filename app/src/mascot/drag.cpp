/*
 * Moves a window with the cursor. drag_begin records the cursor and the window's origin in the
 * locked global DRAG, drag_step places the window at that origin plus the cursor's travel, and
 * drag_end clears the active flag.
 */
#include "mascot/drag.h"

#include "mascot/mascot.h"
#include "base/numbers.h"
#include "platform/desktop.h"
#include "platform/platform.h"

namespace pelmoran {

DragSlot DRAG;

void drag_begin(host::App& app, const host::Window& window) {
  const host::Point cursor = cursor_pos(app);
  auto handle = window.native_handle();
  if (!handle) return;
  // With no rect, the origin falls back to a default platform::Rect.
  const auto rect = app.platform().desktop.window_rect(*handle).value_or(platform::Rect{});
  std::lock_guard lock(DRAG.lock);
  DRAG.state = DragState{1, cursor.x, cursor.y, rect.left, rect.top};
}

void drag_step(host::App& app, const host::Window& window) {
  auto handle = window.native_handle();
  if (!handle) return;
  // Copied out, so the lock is not held while moving the window.
  DragState d;
  {
    std::lock_guard lock(DRAG.lock);
    d = DRAG.state;
  }
  if (!d.active) return;
  const host::Point cursor = cursor_pos(app);
  // For example, a drag started with the cursor at 100 and the window's left edge at 40, with the
  // cursor now at 130, gives x = 40 + 30 = 70.
  const int32_t x = wrap_add(d.left, wrap_sub(cursor.x, d.cursor_x));
  const int32_t y = wrap_add(d.top, wrap_sub(cursor.y, d.cursor_y));
  (void)app.platform().desktop.move_window(*handle, x, y);
}

void drag_end() {
  std::lock_guard lock(DRAG.lock);
  DRAG.state.active = 0;
}

}  // namespace pelmoran
