// XFixes and XInput 2 before x11.h (also in x_watch.h), which takes Xlib's
// `Status` macro away.
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>

#include "platform/linux/x_watch.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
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

// The events StructureNotifyMask brings: the window's place may have changed.
bool moves_window(int type) {
  switch (type) {
    case ConfigureNotify:
    case ReparentNotify:
    case MapNotify:
    case UnmapNotify:
    case DestroyNotify:
    case GravityNotify:
    case CirculateNotify:
      return true;
    default:
      return false;
  }
}

// After raw motion the watch stops listening for more this long (a mouse
// sends hundreds a second): it would only count what is already counted.
constexpr auto kDeafAfterMotion = std::chrono::milliseconds(200);

// Raw motion of every master pointer on the root window, or none.
void select_raw_motion(Display* d, bool on) {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  if (on) XISetMask(bits, XI_RawMotion);
  XIEventMask mask{};
  mask.deviceid = XIAllMasterDevices;
  mask.mask_len = sizeof bits;
  mask.mask = bits;
  XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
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
  tolerate_errors(d);  // a followed window may be gone by the time it is asked about
  const Window root = DefaultRootWindow(d);
  int error_base = 0;
  if (XFixesQueryExtension(d, &event_base_, &error_base)) {
    has_xfixes_ = true;
    XFixesSelectSelectionInput(d, root, XInternAtom(d, "CLIPBOARD", False),
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  }
  // Raw motion comes for every pointer movement a device or XTest makes,
  // whatever window the pointer is over and grabs included (2.1 and later).
  int xi_event = 0;
  int xi_error = 0;
  int major = 2;
  int minor = 2;
  if (XQueryExtension(d, "XInputExtension", &xi_opcode_, &xi_event, &xi_error) &&
      XIQueryVersion(d, &major, &minor) == Success) {
    select_raw_motion(d, true);
    hearing_motion_.store(true);  // in force before any window is followed (that waits for the server)
    wake_ = Fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  } else {
    xi_opcode_ = -1;
  }
  active_atom_ = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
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
  pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
  for (;;) {
    reading_.store(true);
    if (fds[1].revents & POLLIN) {
      uint64_t asked = 0;
      (void)!read(wake_.get(), &asked, sizeof asked);
      follow_wanted();
    }
    drain();
    if (xi_opcode_ >= 0 && !hearing_motion_.load() && std::chrono::steady_clock::now() >= deaf_until_) {
      select_raw_motion(d, true);
      XSync(d, False);  // in force before anyone relies on it
      placement_changes_.fetch_add(1);  // the pointer went unheard meanwhile
      hearing_motion_.store(true);
      drain();  // what the round trip brought in
    }
    int timeout = -1;
    if (xi_opcode_ >= 0 && !hearing_motion_.load()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deaf_until_ - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    reading_.store(false);
    if (poll(fds, wake_ ? 2 : 1, timeout) < 0 && errno != EINTR) return;
    if (fds[0].revents & (POLLERR | POLLHUP)) return;
  }
}

void XWatch::drain() {
  Display* d = static_cast<Display*>(display_);
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    if (has_xfixes_ && event.type == event_base_ + XFixesSelectionNotify) {
      {
        std::lock_guard lock(mutex_);
        changes_.fetch_add(1);
      }
      changed_.notify_all();
    } else if (event.type == PropertyNotify && event.xproperty.atom == active_atom_) {
      read_active_window(d);
    } else if (event.type == GenericEvent && event.xcookie.extension == xi_opcode_) {
      placement_changes_.fetch_add(1);
      if (hearing_motion_.load()) {
        hearing_motion_.store(false);
        select_raw_motion(d, false);
        deaf_until_ = std::chrono::steady_clock::now() + kDeafAfterMotion;
      }
    } else if (moves_window(event.type)) {
      placement_changes_.fetch_add(1);
      if (event.type == ReparentNotify) {
        follow_wanted();  // new ancestors
      } else if (event.type == DestroyNotify && event.xdestroywindow.window == followed_.load()) {
        followed_.store(0);
      }
    }
  }
}

// On the watch's thread: structure events of the wanted window and of every
// ancestor below the root, selected before the window counts as followed.
void XWatch::follow_wanted() {
  Display* d = static_cast<Display*>(display_);
  const Window window = wanted_.load();
  followed_.store(0);
  if (window == 0) return;
  const Window root = DefaultRootWindow(d);
  take_errors(d);
  bool reached_root = false;
  for (Window w = window; w != None;) {
    if (w == root) {
      reached_root = true;
      break;
    }
    XSelectInput(d, w, StructureNotifyMask);
    Window its_root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &its_root, &parent, &children, &count)) break;
    if (children) XFree(children);
    w = parent;
  }
  XSync(d, False);  // in force before anyone relies on it
  if (take_errors(d) != 0 || !reached_root) {
    uintptr_t failed = window;
    wanted_.compare_exchange_strong(failed, 0);  // asked again on the next follow()
    return;
  }
  placement_changes_.fetch_add(1);
  followed_.store(window);
}

bool XWatch::follow(uintptr_t window) {
  if (xi_opcode_ < 0 || !wake_ || window == 0) return false;
  if (followed_.load() == window) return hearing_motion_.load();
  if (wanted_.exchange(window) != window) {
    const uint64_t one = 1;
    (void)!write(wake_.get(), &one, sizeof one);
  }
  return false;
}

bool XWatch::caught_up() const {
  if (!display_) return false;
  // Bytes in the socket first, then the reading flag: an event taken from
  // the socket before this look is counted before the flag drops.
  pollfd fd{ConnectionNumber(static_cast<Display*>(display_)), POLLIN, 0};
  if (poll(&fd, 1, 0) != 0) return false;
  return !reading_.load();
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
