#include "platform/linux/x11_desktop.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/linux/x11.h"
#include "platform/linux/x_watch.h"

namespace platform::linux_desktop {

namespace {

// Up to `count` 32-bit items of a window property (Xlib hands them as longs).
std::vector<unsigned long> property(Display* d, Window w, Atom name, Atom type, long count) {
  Atom actual_type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, name, 0, count, False, type, &actual_type, &format, &items, &after, &data) == Success &&
      data && actual_type == type && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    out.assign(values, values + items);
  }
  if (data) XFree(data);
  return out;
}

int32_t clamp_i32(long long v) {
  return static_cast<int32_t>(
      std::clamp<long long>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// X sizes are 16-bit and at least 1.
unsigned int x_length(int32_t v) { return static_cast<unsigned int>(std::clamp<int32_t>(v, 1, 32767)); }

}  // namespace

XConnection& X11Desktop::x() {
  std::call_once(opened_, [this] { connection_ = std::make_unique<XConnection>(); });
  return *connection_;
}

std::optional<host::Point> X11Desktop::cursor_pos() {
  host::Point at;
  bool on_screen = false;
  const bool ok = x().run([&](Display* d) {
    Window root_return = None;
    Window child = None;
    int root_x = 0;
    int root_y = 0;
    int win_x = 0;
    int win_y = 0;
    unsigned int mask = 0;
    on_screen = XQueryPointer(d, DefaultRootWindow(d), &root_return, &child, &root_x, &root_y, &win_x, &win_y, &mask);
    at = {root_x, root_y};
  });
  if (!ok || !on_screen) return std::nullopt;
  return at;
}

std::optional<Rect> X11Desktop::window_rect(uintptr_t native) {
  Rect rect;
  bool found = false;
  const bool ok = x().run([&](Display* d) {
    const Window w = native;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, w, &attributes)) return;
    int x = 0;
    int y = 0;
    Window child = None;
    if (!XTranslateCoordinates(d, w, attributes.root, 0, 0, &x, &y, &child)) return;
    // The window manager's frame around it, when it draws one.
    auto frame = property(d, w, XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 4);
    frame.resize(4, 0);  // left, right, top, bottom
    rect.left = clamp_i32(static_cast<long long>(x) - static_cast<long>(frame[0]));
    rect.top = clamp_i32(static_cast<long long>(y) - static_cast<long>(frame[2]));
    rect.right = clamp_i32(static_cast<long long>(x) + attributes.width + static_cast<long>(frame[1]));
    rect.bottom = clamp_i32(static_cast<long long>(y) + attributes.height + static_cast<long>(frame[3]));
    found = true;
  });
  if (!ok || !found) return std::nullopt;
  return rect;
}

// One round trip: the server answers with the pointer relative to the
// window's own origin. Asked again only when something may have changed
// that answer since (the pointer moved, the window or one of its ancestors
// was moved, resized, reparented, mapped or unmapped), or when the last
// answer is older than `ask_every_`; without XInput 2, every time.
std::optional<host::Point> X11Desktop::cursor_in_window(uintptr_t native) {
  XWatch& watch = XWatch::get();
  // In this order: every event sent so far counted, then the counts read.
  const bool trusted = watch.follow(native) && watch.caught_up();
  const uint64_t changes = watch.placement_changes() + own_moves_.load();
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(answer_mutex_);
    if (trusted && last_answer_ && last_answer_->window == native && last_answer_->changes == changes &&
        now - last_answer_->asked < ask_every_) {
      return last_answer_->at;
    }
  }
  host::Point at;
  bool on_screen = false;
  const bool ok = x().ask([&](Display* d) {
    Window root_return = None;
    Window child = None;
    int root_x = 0;
    int root_y = 0;
    int win_x = 0;
    int win_y = 0;
    unsigned int mask = 0;
    on_screen = XQueryPointer(d, native, &root_return, &child, &root_x, &root_y, &win_x, &win_y, &mask);
    at = {win_x, win_y};
  });
  std::lock_guard lock(answer_mutex_);
  if (!ok || !on_screen) {
    last_answer_.reset();
    return std::nullopt;
  }
  last_answer_ = Answer{native, changes, now, at};
  return at;
}

// A managed window's own position requests go to the window manager, which
// places the frame's corner there (north-west gravity). Moves and resizes
// made here count as possible changes of the pointer's place in a window as
// soon as the server has done them, before their events reach the watch.
bool X11Desktop::move_window(uintptr_t native, int32_t x_pos, int32_t y_pos) {
  const bool ok = x().run([&](Display* d) { XMoveWindow(d, native, x_pos, y_pos); });
  own_moves_.fetch_add(1);
  return ok;
}

bool X11Desktop::set_window_bounds(uintptr_t native, int32_t x_pos, int32_t y_pos, int32_t width, int32_t height) {
  const bool ok =
      x().run([&](Display* d) { XMoveResizeWindow(d, native, x_pos, y_pos, x_length(width), x_length(height)); });
  own_moves_.fetch_add(1);
  return ok;
}

// X's window that never activates and stays off every taskbar is one the
// window manager does not manage at all: it then neither places, constrains
// nor focuses it, and keeps it above the windows it manages. Chosen while
// the window is not on screen (the window manager looks when it is mapped),
// as the program does before first showing it; a window already shown, or
// already unmanaged, is left as it is, and its input shape does not touch it.
bool X11Desktop::keep_no_activate(uintptr_t native) {
  bool exists = false;
  const bool ok = x().run([&](Display* d) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, native, &attributes)) return;
    exists = true;
    if (attributes.override_redirect || attributes.map_state != IsUnmapped) return;
    XSetWindowAttributes change{};
    change.override_redirect = True;
    XChangeWindowAttributes(d, native, CWOverrideRedirect, &change);
  });
  return ok && exists;
}

std::optional<UserState> X11Desktop::user_state() {
  bool full_screen = false;
  const bool ok = x().run([&](Display* d) {
    auto active = property(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 1);
    if (active.empty() || active[0] == None) return;
    const Atom full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    for (unsigned long state : property(d, active[0], XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 64)) {
      if (state == full) full_screen = true;
    }
  });
  if (!ok) return std::nullopt;
  return full_screen ? UserState::busy : UserState::normal;
}

}  // namespace platform::linux_desktop
