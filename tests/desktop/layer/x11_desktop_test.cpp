// The desktop services that the watchers and commands call from their own
// threads: windows found, moved and sized by their X id, the cursor, and
// whether a full-screen window is active.
#include <gtest/gtest.h>  // before X: Xlib's None would rename gtest's

#include <functional>
#include <thread>

#include "layer_env.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/x_watch.h"

namespace {

using platform::Rect;
using platform::UserState;
using platform::linux_desktop::X11Desktop;
using platform::linux_desktop::XWatch;
using namespace std::chrono_literals;

// A plain X window of the test's own, unmapped: no window manager moves it.
class TestWindow {
 public:
  TestWindow(int x, int y, unsigned w, unsigned h)
      : id_(XCreateSimpleWindow(layer::x(), DefaultRootWindow(layer::x()), x, y, w, h, 0, 0, 0)) {
    XSync(layer::x(), False);
  }
  ~TestWindow() {
    XDestroyWindow(layer::x(), id_);
    XSync(layer::x(), False);
  }
  Window id() const { return id_; }
  void set_cardinals(const char* property, std::vector<long> values) {
    XChangeProperty(layer::x(), id_, XInternAtom(layer::x(), property, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
    XSync(layer::x(), False);
  }

 private:
  Window id_;
};

void set_root_property(const char* name, Atom type, std::vector<long> values) {
  Display* d = layer::x();
  XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, name, False), type, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
  XSync(d, False);
}

TEST(X11Desktop, WindowRectsIncludeTheFrameAndGoneWindowsAreNone) {
  X11Desktop desktop;
  TestWindow w(10, 20, 30, 40);
  EXPECT_EQ(desktop.window_rect(w.id()), (Rect{10, 20, 40, 60}));
  w.set_cardinals("_NET_FRAME_EXTENTS", {1, 2, 3, 4});  // left, right, top, bottom
  EXPECT_EQ(desktop.window_rect(w.id()), (Rect{9, 17, 42, 64}));

  const Window gone = w.id() + 0x1000;
  EXPECT_EQ(desktop.window_rect(gone), std::nullopt);
  EXPECT_FALSE(desktop.move_window(gone, 1, 1));
  EXPECT_FALSE(desktop.keep_no_activate(gone));
  EXPECT_EQ(desktop.cursor_in_window(gone), std::nullopt);
}

bool unmanaged(Window w) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(layer::x(), w, &attributes);
  return attributes.override_redirect;
}

// Before it is first shown a window can leave the window manager's hands;
// once shown it stays as it is.
TEST(X11Desktop, KeepingANoActivateWindowOutOfTheWindowManagersHands) {
  X11Desktop desktop;
  TestWindow hidden(0, 0, 10, 10);
  TestWindow shown(0, 0, 10, 10);
  XMapWindow(layer::x(), shown.id());
  XSync(layer::x(), False);
  EXPECT_TRUE(desktop.keep_no_activate(hidden.id()));
  EXPECT_TRUE(desktop.keep_no_activate(shown.id()));
  EXPECT_TRUE(unmanaged(hidden.id()));
  EXPECT_FALSE(unmanaged(shown.id()));
  EXPECT_TRUE(desktop.keep_no_activate(hidden.id()));  // again: nothing to change
  EXPECT_TRUE(unmanaged(hidden.id()));
}

TEST(X11Desktop, MovesAndResizesFromAnyThread) {
  X11Desktop desktop;
  TestWindow w(0, 0, 50, 50);
  std::thread([&] {
    EXPECT_TRUE(desktop.move_window(w.id(), 200, 150));
    EXPECT_EQ(desktop.window_rect(w.id()), (Rect{200, 150, 250, 200}));
    EXPECT_TRUE(desktop.set_window_bounds(w.id(), -30, 5, 1040, 62));
    EXPECT_EQ(desktop.window_rect(w.id()), (Rect{-30, 5, 1010, 67}));
    // A size X cannot have is held at its smallest.
    EXPECT_TRUE(desktop.set_window_bounds(w.id(), 0, 0, 0, -5));
    EXPECT_EQ(desktop.window_rect(w.id()), (Rect{0, 0, 1, 1}));
  }).join();
}

TEST(X11Desktop, CursorIsThePointerOnTheRootOrFromAWindowsCorner) {
  X11Desktop desktop;
  TestWindow w(100, 400, 30, 30);
  layer::pointer_to(123, 456);
  EXPECT_EQ(desktop.cursor_pos(), (host::Point{123, 456}));
  std::thread([&] { EXPECT_EQ(desktop.cursor_in_window(w.id()), (host::Point{23, 56})); }).join();
  layer::pointer_to(0, 0);
  EXPECT_EQ(desktop.cursor_pos(), (host::Point{0, 0}));
  EXPECT_EQ(desktop.cursor_in_window(w.id()), (host::Point{-100, -400}));
}

// Moves the pointer as a program does, without any device motion: X tells
// no one (xdotool's absolute moves are such warps).
void warp_pointer(int px, int py) {
  XWarpPointer(layer::x(), None, DefaultRootWindow(layer::x()), 0, 0, 0, 0, px, py);
  XSync(layer::x(), False);
}

// The pointer's place in a window is asked of the server again after
// anything that may have changed it, and only then: a warp, which X tells no
// one of, shows until the answer is older than the desktop lets it be.
TEST(X11Desktop, CursorInAWindowIsAskedAgainAfterEveryChangeAndOnlyThen) {
  Display* d = layer::x();
  const Window root = DefaultRootWindow(d);
  // A window inside a frame, as a window manager holds it: at (110, 220).
  TestWindow frame(100, 200, 300, 300);
  TestWindow other_frame(500, 500, 300, 300);
  const Window w = XCreateSimpleWindow(d, frame.id(), 10, 20, 50, 50, 0, 0, 0);
  XSync(d, False);

  struct Case {
    const char* name;
    std::chrono::milliseconds ask_every;
    std::function<void(X11Desktop&)> change;
    host::Point expected;
  };
  const Case cases[] = {
      {"nothing moved: a warp is not seen", 1h, [](X11Desktop&) { warp_pointer(0, 0); }, {40, 30}},
      {"a warp is seen once the answer is old", 0ms, [](X11Desktop&) { warp_pointer(0, 0); }, {-110, -220}},
      {"the pointer moved", 1h, [](X11Desktop&) { layer::pointer_to(120, 230); }, {10, 10}},
      {"the window moved by the desktop", 1h, [&](X11Desktop& desktop) { desktop.move_window(w, 0, 0); },
       {50, 50}},
      {"the window resized by the desktop", 1h,
       [&](X11Desktop& desktop) { desktop.set_window_bounds(w, 5, 5, 10, 10); }, {45, 45}},
      {"the window moved by another program", 1h, [&](X11Desktop&) { XMoveWindow(d, w, 20, 30); XSync(d, False); },
       {30, 20}},
      {"its frame moved", 1h, [&](X11Desktop&) { XMoveWindow(d, frame.id(), 0, 0); XSync(d, False); }, {130, 220}},
      {"it went into another frame", 1h,
       [&](X11Desktop&) { XReparentWindow(d, w, other_frame.id(), 0, 0); XSync(d, False); }, {-350, -250}},
      {"the new frame moved", 1h, [&](X11Desktop&) { XMoveWindow(d, other_frame.id(), 400, 400); XSync(d, False); },
       {-250, -150}},
      {"it went onto the root", 1h, [&](X11Desktop&) { XReparentWindow(d, w, root, 1, 2); XSync(d, False); },
       {149, 248}},
  };
  XWatch& watch = XWatch::get();
  // Each case starts from an answer taken while the window is followed and
  // every event so far is counted.
  auto answer_before = [&](X11Desktop& desktop) {
    layer::pointer_to(150, 250);
    EXPECT_TRUE(layer::pump_until([&] { return watch.follow(w) && watch.caught_up(); }));
    return desktop.cursor_in_window(w);
  };
  for (const auto& c : cases) {
    X11Desktop desktop(c.ask_every);
    auto before = answer_before(desktop);
    ASSERT_TRUE(before.has_value()) << c.name;
    c.change(desktop);
    EXPECT_EQ(desktop.cursor_in_window(w), c.expected) << c.name << " (before: " << before->x << ", " << before->y << ")";
  }
  // A window that is gone is none, not the last answer.
  X11Desktop desktop(1h);
  ASSERT_TRUE(answer_before(desktop).has_value());
  XDestroyWindow(d, w);
  XSync(d, False);
  EXPECT_EQ(desktop.cursor_in_window(w), std::nullopt);
}

// What a window manager says about the active window.
TEST(X11Desktop, BusyWhileTheActiveWindowIsFullScreen) {
  X11Desktop desktop;
  Display* d = layer::x();
  TestWindow app(0, 0, 100, 100);
  const long full = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
  const long above = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_ABOVE", False));
  auto set_state = [&](std::vector<long> atoms) {
    XChangeProperty(d, app.id(), XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    XSync(d, False);
  };

  struct Case {
    const char* name;
    std::vector<long> active;  // the root's _NET_ACTIVE_WINDOW, empty for none
    std::vector<long> state;
    std::optional<UserState> expected;
  };
  const long id = static_cast<long>(app.id());
  const Case cases[] = {
      {"no window manager", {}, {}, UserState::normal},
      {"nothing active", {0}, {}, UserState::normal},
      {"active, not full screen", {id}, {above}, UserState::normal},
      {"active and full screen", {id}, {above, full}, UserState::busy},
      {"active window gone", {id + 0x1000}, {full}, std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.active.empty()) {
      XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False));
      XSync(d, False);
    } else {
      set_root_property("_NET_ACTIVE_WINDOW", XA_WINDOW, c.active);
    }
    set_state(c.state);
    EXPECT_EQ(desktop.user_state(), c.expected) << c.name;
  }
  XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False));
  XSync(d, False);
}

}  // namespace
