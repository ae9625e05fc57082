// The desktop services that the watchers and commands call from their own
// threads: windows found, moved and sized by their X id, the cursor, and
// whether a full-screen window is active.
#include <gtest/gtest.h>  // before X: Xlib's None would rename gtest's

#include <thread>

#include "layer_env.h"
#include "platform/linux/x11_desktop.h"

namespace {

using platform::Rect;
using platform::UserState;
using platform::linux_desktop::X11Desktop;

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
