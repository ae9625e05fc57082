// The windows as X sees them: options, geometry in logical and physical
// pixels, hiding and showing, click-through, focus, closing.
#include <gtest/gtest.h>  // before X: Xlib's None would rename gtest's

#include <algorithm>
#include <cmath>

#include "layer_env.h"
#include "platform/linux/x11_desktop.h"

namespace {

using layer::backend;
using layer::sink;
using namespace std::chrono_literals;

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Under GDK_SCALE=2 every logical pixel is two of X's.
int scaled(double logical) {
  return static_cast<int>(std::lround(logical * backend().monitors()->front().scale_factor));
}

class Windows : public testing::Test {
 protected:
  void SetUp() override { sink().clear(); }
  void TearDown() override {
    for (auto id : opened) (void)backend().destroy(id);
    layer::pump_for(50ms);
  }
  host::WindowId open(const host::WindowOptions& options) {
    opened.push_back(layer::open_page(options));
    return opened.back();
  }
  unsigned long xid(host::WindowId id) { return backend().native_handle(id).value_or(0); }
  bool shown_at(host::WindowId id, int x, int y) {
    return layer::pump_until([&] {
      auto g = layer::x_geometry(xid(id));
      return g.viewable && g.x == x && g.y == y;
    });
  }
  std::vector<host::WindowId> opened;
};

// The main window's options against an ordinary window's.
TEST_F(Windows, OptionsBecomeTheWindowManagersHints) {
  host::WindowOptions mascot = layer::plain_window("mascot-like");
  mascot.size = {host::Unit::logical, 62, 62};
  mascot.resizable = mascot.minimizable = mascot.maximizable = false;
  mascot.decorations = false;
  mascot.transparent = true;
  mascot.always_on_top = true;
  mascot.skip_taskbar = true;
  mascot.focused = false;
  const host::WindowOptions ordinary = layer::plain_window("ordinary");

  const auto m = open(mascot);
  const auto o = open(ordinary);
  ASSERT_TRUE(shown_at(m, scaled(40), scaled(40)));
  ASSERT_TRUE(shown_at(o, scaled(40), scaled(40)));

  const auto mascot_state = layer::x_atoms(xid(m), "_NET_WM_STATE");
  EXPECT_TRUE(contains(mascot_state, "_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(contains(mascot_state, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(contains(mascot_state, "_NET_WM_STATE_SKIP_PAGER"));
  EXPECT_TRUE(layer::x_atoms(xid(o), "_NET_WM_STATE").empty());

  XWindowAttributes a{};
  XGetWindowAttributes(layer::x(), xid(m), &a);
  EXPECT_EQ(a.depth, 32) << "a transparent window needs an alpha channel";
  XGetWindowAttributes(layer::x(), xid(o), &a);
  EXPECT_EQ(a.depth, 24);

  // Motif hints: the functions (move 4, resize 2, minimize 8, maximize 16,
  // close 32) and the decorations.
  auto motif = [&](host::WindowId id) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    XGetWindowProperty(layer::x(), xid(id), XInternAtom(layer::x(), "_MOTIF_WM_HINTS", False), 0, 5, False,
                       AnyPropertyType, &type, &format, &items, &after, &data);
    if (data) {
      out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
      XFree(data);
    }
    out.resize(5, -1);
    return out;
  };
  EXPECT_EQ(motif(m)[1], 4 | 32) << "move and close only";
  EXPECT_EQ(motif(m)[2], 0) << "no decorations";
  EXPECT_EQ(motif(o)[1], 4 | 2 | 8 | 16 | 32);

  // Not focused when shown: a user time of 0 tells the window manager so.
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(layer::x(), xid(m), XInternAtom(layer::x(), "_NET_WM_USER_TIME", False), 0, 1, False, XA_CARDINAL,
                     &type, &format, &items, &after, &data);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(*reinterpret_cast<long*>(data), 0);
  XFree(data);
}

// The window's own pixels (alpha included), which a screenshot of the root
// cannot show without a compositor: the main page's mascot over nothing.
TEST_F(Windows, ATransparentWindowShowsThePageOverNothing) {
  struct Pixel {
    unsigned a, r, g, b;
  };
  auto pixel = [&](host::WindowId id, int px, int py) {
    XImage* image = XGetImage(layer::x(), xid(id), px, py, 1, 1, AllPlanes, ZPixmap);
    if (!image) return Pixel{9999, 0, 0, 0};
    const unsigned long v = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return Pixel{static_cast<unsigned>((v >> 24) & 0xff), static_cast<unsigned>((v >> 16) & 0xff),
                 static_cast<unsigned>((v >> 8) & 0xff), static_cast<unsigned>(v & 0xff)};
  };
  host::WindowOptions clear = layer::plain_window("clear");
  clear.size = {host::Unit::logical, 62, 62};
  clear.transparent = true;
  clear.decorations = false;
  const auto id = open(clear);
  ASSERT_TRUE(shown_at(id, scaled(40), scaled(40)));

  const int middle = scaled(31);
  EXPECT_TRUE(layer::pump_until([&] { return pixel(id, middle, middle).a == 255; })) << "the mascot is drawn";
  const Pixel corner = pixel(id, 1, 1);
  EXPECT_EQ(corner.a, 0u) << "outside the circle nothing is drawn";
}

// A window with a backdrop shows it itself, one picture pixel to one physical
// pixel, under a page that has drawn nothing yet (the editor's page waits for
// the answers nobody gives here, its background transparent).
TEST_F(Windows, AWindowShowsItsBackdropPixelForPixelBeneathItsPage) {
  constexpr uint32_t kW = 64, kH = 48;
  auto colour = [](uint32_t x, uint32_t y) -> uint32_t {
    return ((x * 4) << 16) | ((y * 5) << 8) | (((x + y) % 2) ? 0xF0 : 0x20);
  };
  auto pixels = std::make_shared<std::vector<uint8_t>>();
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const uint32_t c = colour(x, y);
      pixels->insert(pixels->end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                     static_cast<uint8_t>(c), 255});
    }
  }
  host::WindowOptions still = layer::plain_window("still");
  still.page = "editor.html";
  still.decorations = false;
  still.size = {host::Unit::physical, kW, kH};
  still.backdrop = host::Backdrop{kW, kH, pixels};
  const auto id = open(still);
  ASSERT_TRUE(shown_at(id, scaled(40), scaled(40)));

  auto matches = [&] {
    XImage* image = XGetImage(layer::x(), xid(id), 0, 0, kW, kH, AllPlanes, ZPixmap);
    if (!image) return false;
    bool same = true;
    for (uint32_t y = 0; y < kH && same; ++y) {
      for (uint32_t x = 0; x < kW && same; ++x) {
        same = (XGetPixel(image, static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF) == colour(x, y);
      }
    }
    XDestroyImage(image);
    return same;
  };
  EXPECT_TRUE(layer::pump_until(matches));
}

// The server shows a window's background the moment it maps it, before GTK
// or the page has drawn anything: the still, and black beyond it where the
// window is larger than the picture (a plain background pixmap would repeat
// the picture there).
TEST_F(Windows, AWindowLargerThanItsBackdropIsBlackBeyondItFromItsFirstFrame) {
  constexpr uint32_t kW = 40, kH = 30;
  constexpr uint32_t kColour = 0xC08040;
  auto pixels = std::make_shared<std::vector<uint8_t>>();
  for (uint32_t i = 0; i < kW * kH; ++i) pixels->insert(pixels->end(), {0xC0, 0x80, 0x40, 255});
  host::WindowOptions still = layer::plain_window("larger");
  still.page = "editor.html";
  still.decorations = false;
  still.visible = false;
  still.size = {host::Unit::physical, kW, kH};
  still.backdrop = host::Backdrop{kW, kH, pixels};
  const auto id = open(still);
  const unsigned long window = xid(id);
  ASSERT_TRUE(backend().set_size(id, {host::Unit::physical, kW + 24, kH + 16}));

  // Shown, and read before the program's loop runs again: GTK has asked the
  // server to size and map it, and nothing but the server has drawn it.
  ASSERT_TRUE(backend().show(id));
  XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False);
  const auto size = layer::x_geometry(window);
  ASSERT_TRUE(size.viewable);
  ASSERT_GE(size.width, static_cast<int>(kW + 24));
  ASSERT_GE(size.height, static_cast<int>(kH + 16));
  XImage* image = XGetImage(layer::x(), window, 0, 0, static_cast<unsigned>(size.width),
                            static_cast<unsigned>(size.height), AllPlanes, ZPixmap);
  ASSERT_TRUE(image);
  int wrong_inside = 0, wrong_beyond = 0;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const unsigned long shown = XGetPixel(image, x, y) & 0xFFFFFF;
      const bool inside = x < static_cast<int>(kW) && y < static_cast<int>(kH);
      if (inside && shown != kColour) ++wrong_inside;
      if (!inside && shown != 0) ++wrong_beyond;
    }
  }
  XDestroyImage(image);
  EXPECT_EQ(wrong_inside, 0) << "pixels of the still that do not show it";
  EXPECT_EQ(wrong_beyond, 0) << "pixels beyond the still that are not black";
}

// A window that asks for it closes itself on Escape until its page says it is
// ready (its script got as far as its own key handling); a page that never
// says so, its script failed early, leaves the key to the window for good.
TEST_F(Windows, EscapeClosesAWindowUntilItsPageSaysItIsReady) {
  struct Case {
    const char* what;
    bool asked;  // escape_closes_while_loading
    bool ready;  // the page said it is ready
    bool closes;
  } cases[] = {
      {"asked, the page never said it is ready", true, false, true},
      {"asked, the page said it is ready", true, true, false},
      {"not asked", false, false, false},
  };
  layer::pointer_to(1279, 799);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sink().clear();
    host::WindowOptions o = layer::plain_window("keys");
    o.escape_closes_while_loading = c.asked;
    const auto id = open(o);
    ASSERT_TRUE(shown_at(id, scaled(40), scaled(40)));
    ASSERT_EQ(layer::run_js(id, "window.__keys = []; addEventListener('keydown', (e) => __keys.push(e.key)); return 1;"),
              "1");
    if (c.ready) backend().page_ready(id);
    ASSERT_TRUE(backend().set_focus(id));
    ASSERT_TRUE(layer::pump_until([&] { return *backend().is_focused(id); }));
    layer::press_keys({XK_Escape});
    if (c.closes) {
      EXPECT_TRUE(layer::pump_until([&] {
        auto gone = sink().of("destroyed");
        return !gone.empty() && gone.front().id == id;
      }));
      opened.erase(std::remove(opened.begin(), opened.end(), id), opened.end());
    } else {
      EXPECT_TRUE(layer::pump_until([&] { return layer::run_js(id, "return __keys.includes('Escape');") == "true"; }))
          << "the page hears the key";
      EXPECT_TRUE(sink().of("destroyed").empty());
      (void)backend().destroy(id);
      opened.erase(std::remove(opened.begin(), opened.end(), id), opened.end());
    }
  }
}

TEST_F(Windows, SizesAndPositionsAreLogicalOrPhysicalAsAsked) {
  host::WindowOptions options = layer::plain_window("geometry");
  options.size = {host::Unit::logical, 62, 62};
  options.position = host::Position{host::Unit::logical, 100, 50};
  const auto id = open(options);
  ASSERT_TRUE(shown_at(id, scaled(100), scaled(50)));
  EXPECT_EQ(layer::x_geometry(xid(id)).width, scaled(62));
  EXPECT_EQ(*backend().outer_position(id), (host::Point{scaled(100), scaled(50)}));
  EXPECT_EQ(*backend().inner_position(id), (host::Point{scaled(100), scaled(50)}));
  EXPECT_EQ(*backend().outer_size(id), (host::Size{uint32_t(scaled(62)), uint32_t(scaled(62))}));
  EXPECT_EQ(*backend().inner_size(id), (host::Size{uint32_t(scaled(62)), uint32_t(scaled(62))}));

  sink().clear();
  ASSERT_TRUE(backend().set_position(id, {host::Unit::physical, 300, 40}));
  ASSERT_TRUE(backend().set_size(id, {host::Unit::physical, 1040, 62}));
  ASSERT_TRUE(shown_at(id, 300, 40));
  ASSERT_TRUE(layer::pump_until([&] { return layer::x_geometry(xid(id)).width == 1040; }));
  EXPECT_EQ(layer::x_geometry(xid(id)).height, 62);
  ASSERT_TRUE(layer::pump_until([&] { return !sink().of("resized").empty() && !sink().of("moved").empty(); }));
  EXPECT_EQ(sink().of("moved").back().text, "300,40");
  EXPECT_EQ(sink().of("resized").back().text, "1040,62");

  ASSERT_TRUE(backend().set_position(id, {host::Unit::logical, 10, 20}));
  EXPECT_TRUE(shown_at(id, scaled(10), scaled(20)));
}

TEST_F(Windows, AHiddenWindowComesBackWhereItWas) {
  host::WindowOptions options = layer::plain_window("hidden");
  options.visible = false;
  options.position.reset();
  const auto id = open(options);
  EXPECT_FALSE(*backend().is_visible(id));

  // Placed while hidden, as setup places the main window before showing it.
  ASSERT_TRUE(backend().set_position(id, {host::Unit::physical, 120, 14}));
  EXPECT_EQ(*backend().outer_position(id), (host::Point{120, 14}));
  ASSERT_TRUE(backend().show(id));
  ASSERT_TRUE(shown_at(id, 120, 14));

  // Moved by the core behind GTK's back (as a drag does), then hidden and shown.
  platform::linux_desktop::X11Desktop desktop;
  ASSERT_TRUE(desktop.move_window(xid(id), 400, 300));
  ASSERT_TRUE(shown_at(id, 400, 300));
  layer::pump_for(50ms);
  ASSERT_TRUE(backend().hide(id));
  ASSERT_TRUE(layer::pump_until([&] { return !layer::x_geometry(xid(id)).viewable; }));
  EXPECT_FALSE(*backend().is_visible(id));
  ASSERT_TRUE(backend().show(id));
  EXPECT_TRUE(shown_at(id, 400, 300));
}

// A window of the test's own below ours records the clicks that reach it.
TEST_F(Windows, IgnoringTheCursorLetsClicksThroughToTheWindowBelow) {
  Display* d = layer::x();
  Window below = XCreateSimpleWindow(d, DefaultRootWindow(d), 500, 400, 200, 200, 0, 0, 0);
  XSelectInput(d, below, ButtonPressMask);
  XMapWindow(d, below);
  XSync(d, False);

  host::WindowOptions options = layer::plain_window("through");
  options.position = host::Position{host::Unit::physical, 520, 420};
  options.size = {host::Unit::physical, 100, 100};
  options.always_on_top = true;
  const auto id = open(options);
  ASSERT_TRUE(shown_at(id, 520, 420));

  auto clicks_below = [&] {
    int n = 0;
    XEvent e;
    XSync(d, False);
    while (XCheckWindowEvent(d, below, ButtonPressMask, &e)) ++n;
    return n;
  };
  auto input_rectangles = [&] {
    int count = -1;
    int ordering = 0;
    XRectangle* r = XShapeGetRectangles(d, xid(id), ShapeInput, &count, &ordering);
    if (r) XFree(r);
    return count;
  };

  layer::pointer_to(570, 470);
  layer::click();
  layer::pump_for(100ms);
  EXPECT_EQ(clicks_below(), 0) << "our window takes the click";

  ASSERT_TRUE(backend().set_ignore_cursor_events(id, true));
  EXPECT_EQ(input_rectangles(), 0);
  layer::click();
  layer::pump_for(100ms);
  EXPECT_EQ(clicks_below(), 1) << "the click falls through";

  ASSERT_TRUE(backend().set_ignore_cursor_events(id, false));
  EXPECT_EQ(input_rectangles(), 1);
  layer::click();
  layer::pump_for(100ms);
  EXPECT_EQ(clicks_below(), 0);

  XDestroyWindow(d, below);
  XSync(d, False);
}

// The page starts a drag on a press of the primary button; the window then
// follows the pointer until the button comes up.
TEST_F(Windows, DraggingAndEastResizingFollowThePointer) {
  host::WindowOptions options = layer::plain_window("drag");
  options.position = host::Position{host::Unit::physical, 100, 100};
  options.size = {host::Unit::physical, 200, 100};
  const auto id = open(options);
  ASSERT_TRUE(shown_at(id, 100, 100));
  Display* d = layer::x();

  layer::pointer_to(150, 150);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XSync(d, False);
  layer::pump_for(50ms);
  ASSERT_TRUE(backend().start_dragging(id));
  layer::pump_for(50ms);
  layer::pointer_to(250, 200);
  layer::pump_for(50ms);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(shown_at(id, 200, 150));

  layer::pointer_to(398, 170);  // by the east edge; even, as pixels are at scale 2
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XSync(d, False);
  layer::pump_for(50ms);
  ASSERT_TRUE(backend().start_resize_east(id));
  layer::pump_for(50ms);
  layer::pointer_to(458, 190);
  layer::pump_for(50ms);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(layer::pump_until([&] { return layer::x_geometry(xid(id)).width == 260; }))
      << layer::x_geometry(xid(id)).width;
  EXPECT_EQ(layer::x_geometry(xid(id)).height, 100);
  EXPECT_TRUE(shown_at(id, 200, 150));
}

TEST_F(Windows, FocusFollowsTheOptionsAndIsReported) {
  // Without a window manager the focus follows the pointer: keep it away.
  layer::pointer_to(1279, 799);
  host::WindowOptions quiet = layer::plain_window("quiet");
  quiet.focused = false;
  const auto id = open(quiet);
  ASSERT_TRUE(shown_at(id, scaled(40), scaled(40)));
  layer::pump_for(100ms);
  EXPECT_FALSE(*backend().is_focused(id));

  ASSERT_TRUE(backend().set_focus(id));
  EXPECT_TRUE(layer::pump_until([&] { return *backend().is_focused(id); }));
  EXPECT_TRUE(layer::pump_until([&] {
    auto f = sink().of("focus");
    return !f.empty() && f.back().id == id && f.back().text == "true";
  }));
}

TEST_F(Windows, TheWindowManagersCloseDestroysTheWindow) {
  const auto id = open(layer::plain_window("closing"));
  const unsigned long window = xid(id);
  ASSERT_TRUE(shown_at(id, scaled(40), scaled(40)));

  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(layer::x(), "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(layer::x(), "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(layer::x(), window, False, NoEventMask, &e);
  XSync(layer::x(), False);

  ASSERT_TRUE(layer::pump_until([] { return !sink().of("destroyed").empty(); }));
  opened.clear();
  EXPECT_EQ(sink().of("destroyed").front().id, id);
  EXPECT_FALSE(backend().is_visible(id));
}

TEST_F(Windows, MonitorsAreThoseOfTheScreen) {
  const auto id = open(layer::plain_window("monitors"));
  const Screen* screen = DefaultScreenOfDisplay(layer::x());
  auto all = backend().monitors();
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  const auto& m = all->front();
  EXPECT_EQ(m.position, (host::Point{0, 0}));
  EXPECT_EQ(m.size, (host::Size{uint32_t(WidthOfScreen(screen)), uint32_t(HeightOfScreen(screen))}));
  EXPECT_EQ(m.scale_factor, *backend().scale_factor(id));
  EXPECT_EQ(*backend().primary_monitor(), std::optional<host::Monitor>(m));
  EXPECT_EQ(*backend().current_monitor(id), std::optional<host::Monitor>(m));
}

}  // namespace
