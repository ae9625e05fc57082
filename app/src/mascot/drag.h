#pragma once
#include <cstdint>
#include <mutex>

#include "host/app.h"

namespace pelmoran {

// A drag in progress: where the cursor and the window's top-left corner were
// when it began (physical pixels).
struct DragState {
  int32_t active = 0;
  int32_t cursor_x = 0;
  int32_t cursor_y = 0;
  int32_t left = 0;
  int32_t top = 0;
};

struct DragSlot {
  std::mutex lock;
  DragState state;
};
extern DragSlot DRAG;

// The calling window follows the real cursor between drag_begin and drag_end.
void drag_begin(host::App& app, const host::Window& window);
void drag_step(host::App& app, const host::Window& window);
void drag_end();

}  // namespace pelmoran
