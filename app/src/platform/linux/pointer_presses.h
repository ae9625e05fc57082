#pragma once
// Every press of a pointer button on the screen, whichever window it lands
// on, with where the pointer was (root coordinates, physical pixels).
//
// Windows takes the activation from a window when the user clicks anywhere
// else; without a window manager nothing on X does, and even a window manager
// leaves the focus where it is for a click on the desktop. The backend uses
// these presses to tell a page that its window lost the activation.
//
// XInput 2 raw events, read on a connection of its own and watched by the
// GLib main loop: no grab, so every press still reaches the window under it.
#include <functional>
#include <memory>

#include "host/geometry.h"
#include "platform/linux/gobject.h"

typedef struct _XDisplay Display;

namespace platform::linux_desktop {

class PointerPresses {
 public:
  using Report = std::function<void(host::Point root)>;

  // Null when the display cannot be opened or has no XInput 2.
  static std::unique_ptr<PointerPresses> open(Report report);
  ~PointerPresses();
  PointerPresses(const PointerPresses&) = delete;
  PointerPresses& operator=(const PointerPresses&) = delete;

 private:
  PointerPresses(Display* display, int xi_opcode, Report report);
  static int on_readable(int fd, GIOCondition condition, void* self);
  void drain();

  Display* display_;
  int xi_opcode_;
  Report report_;
  SourceId watch_;
};

}  // namespace platform::linux_desktop
