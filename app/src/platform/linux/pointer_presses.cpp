#include "platform/linux/pointer_presses.h"

#include <glib-unix.h>

// XInput2.h declares with Xlib's Status macro, which x11.h takes away.
#include <X11/extensions/XInput2.h>

#include "host/panic.h"
#include "platform/linux/x11.h"

namespace platform::linux_desktop {

std::unique_ptr<PointerPresses> PointerPresses::open(Report report) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  int opcode = 0, event = 0, error = 0;
  int major = 2, minor = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    XCloseDisplay(display);
    return nullptr;
  }
  // Raw events are selected on the root window and come whatever window
  // the pointer is over, grabs included.
  unsigned char mask_bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(mask_bits, XI_RawButtonPress);
  XIEventMask mask{};
  mask.deviceid = XIAllMasterDevices;
  mask.mask_len = sizeof mask_bits;
  mask.mask = mask_bits;
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XFlush(display);
  return std::unique_ptr<PointerPresses>(new PointerPresses(display, opcode, std::move(report)));
}

PointerPresses::PointerPresses(Display* display, int xi_opcode, Report report)
    : display_(display), xi_opcode_(xi_opcode), report_(std::move(report)) {
  watch_ = SourceId(g_unix_fd_add(ConnectionNumber(display_), G_IO_IN, &PointerPresses::on_readable, this));
}

PointerPresses::~PointerPresses() {
  watch_.reset();
  XCloseDisplay(display_);
}

int PointerPresses::on_readable(int, GIOCondition, void* self) {
  host::run_guarded([&] { static_cast<PointerPresses*>(self)->drain(); });
  return G_SOURCE_CONTINUE;
}

void PointerPresses::drain() {
  // XPending reads what the socket holds; events read meanwhile by the
  // pointer query below are taken in the same loop.
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    XGenericEventCookie& cookie = event.xcookie;
    if (cookie.type != GenericEvent || cookie.extension != xi_opcode_) continue;
    if (!XGetEventData(display_, &cookie)) continue;
    const bool press = cookie.evtype == XI_RawButtonPress;
    XFreeEventData(display_, &cookie);
    if (!press) continue;
    // Raw events carry no position: the pointer is where the press was, or
    // as good as.
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned buttons = 0;
    if (XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &wx, &wy, &buttons)) {
      report_(host::Point{x, y});
    }
  }
}

}  // namespace platform::linux_desktop
