// XFixes before x11.h (also in x_watch.h), which takes Xlib's `Status` macro away.
#include <X11/extensions/Xfixes.h>

#include "platform/linux/x_watch.h"

#include <poll.h>

#include <cerrno>
#include <thread>

#include "platform/linux/x11.h"

namespace platform::linux_desktop {

namespace {

// One 32-bit item of a window property; none when absent.
bool cardinal_property(Display* d, Window w, Atom name, Atom type, unsigned long& value) {
  Atom actual_type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d, w, name, 0, 1, False, type, &actual_type, &format, &items, &after, &data) == Success &&
      data && actual_type == type && format == 32 && items == 1) {
    value = reinterpret_cast<const unsigned long*>(data)[0];
    found = true;
  }
  if (data) XFree(data);
  return found;
}

}  // namespace

XWatch& XWatch::get() {
  // Never destroyed: its thread runs until the process ends.
  static XWatch* watch = new XWatch();
  return *watch;
}

XWatch::XWatch() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  display_ = d;
  const Window root = DefaultRootWindow(d);
  int error_base = 0;
  if (XFixesQueryExtension(d, &event_base_, &error_base)) {
    has_xfixes_ = true;
    XFixesSelectSelectionInput(d, root, XInternAtom(d, "CLIPBOARD", False),
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  }
  XSelectInput(d, root, PropertyChangeMask);
  read_active_window(d);
  XFlush(d);
  std::thread([this] { run(); }).detach();
}

void XWatch::read_active_window(void* display) {
  Display* d = static_cast<Display*>(display);
  unsigned long window = 0;
  if (!cardinal_property(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, window)) {
    window = 0;
  }
  unsigned long process = 0;
  if (window != 0) {
    // The window may be gone already: asked on the connection that
    // tolerates errors.
    requests_.run([&](Display* r) {
      if (!cardinal_property(r, window, XInternAtom(r, "_NET_WM_PID", False), XA_CARDINAL, process)) process = 0;
    });
  }
  active_.store(uint64_t{static_cast<uint32_t>(window)} << 32 | static_cast<uint32_t>(process));
}

void XWatch::run() {
  Display* d = static_cast<Display*>(display_);
  const Atom active_atom = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  pollfd fd{ConnectionNumber(d), POLLIN, 0};
  for (;;) {
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (has_xfixes_ && event.type == event_base_ + XFixesSelectionNotify) {
        {
          std::lock_guard lock(mutex_);
          changes_.fetch_add(1);
        }
        changed_.notify_all();
      } else if (event.type == PropertyNotify && event.xproperty.atom == active_atom) {
        read_active_window(d);
      }
    }
    if (poll(&fd, 1, -1) < 0 && errno != EINTR) return;
    if (fd.revents & (POLLERR | POLLHUP)) return;
  }
}

uint32_t XWatch::wait_for_change(uint32_t seen, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [&] { return changes_.load() != seen; });
  return changes_.load();
}

bool XWatch::active_process(uintptr_t window, uint32_t& process) const {
  const uint64_t active = active_.load();
  if (window == 0 || static_cast<uintptr_t>(active >> 32) != window) return false;
  process = static_cast<uint32_t>(active);
  return true;
}

}  // namespace platform::linux_desktop
