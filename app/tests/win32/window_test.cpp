// Windows created from their options, their operations and notifications;
// a window's own picture beneath its page, read back from the screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/gdi_screen.h"
#include "platform/win32/win32_backend.h"
#include "shot/capture.h"
#include "win32_test_support.h"

namespace {

using host::Unit;
using host::WindowOptions;
using platform::win32::Win32Backend;
using win32_test::pump_messages;

// The options of the mascot window as the program configures it.
WindowOptions mascot_options() {
  // The mascot's settings: a 62×62 logical window with no frame, transparent, topmost, kept off
  // the taskbar, and neither shown nor focused when created. The "mascot" style case expects it to
  // get WS_POPUP and the topmost, tool-window and no-redirection-bitmap extended styles, and none
  // of the layered, app-window or no-activate bits.
  WindowOptions o;
  o.label = "main";
  o.page = "index.html";
  o.title = "Pelmoran";
  o.size = {Unit::logical, 62, 62};
  o.resizable = o.minimizable = o.maximizable = false;
  o.decorations = false;
  o.transparent = true;
  o.always_on_top = true;
  o.skip_taskbar = true;
  o.shadow = false;
  o.visible = false;
  o.focused = false;
  return o;
}

// The framed baseline: only a label, a title, 300×200 physical pixels and hidden, with everything
// else at its WindowOptions default. The style cases vary it one field at a time through `with`.
WindowOptions plain_options() {
  WindowOptions o;
  o.label = "plain";
  o.title = "Plain";
  o.size = {Unit::physical, 300, 200};
  o.visible = false;
  return o;
}

// Each test gets its own Win32Backend with windows that carry no page.
class WindowTest : public ::testing::Test {
 protected:
  // A failed creation records a test failure with the backend's error text and returns nullptr, so
  // callers assert on the handle first. On success, last_id holds the new id for the backend
  // queries that follow.
  HWND create(const WindowOptions& options) {
    auto id = backend.create_window(options);
    EXPECT_TRUE(id.ok()) << (id.ok() ? "" : id.error());
    if (!id.ok()) return nullptr;
    last_id = *id;
    // The backend hands the native handle back as a value, which is turned into the window's HWND.
    return reinterpret_cast<HWND>(*backend.native_handle(*id));
  }

  Win32Backend backend{win32_test::plain_windows()};
  host::WindowId last_id = 0;
};

// Every bit of style_set must be present in GWL_STYLE and every bit of style_clear absent; ex_set
// and ex_clear do the same for GWL_EXSTYLE. A zero mask checks nothing.
struct StyleCase {
  const char* name;
  WindowOptions options;
  DWORD style_set;
  DWORD style_clear;
  DWORD ex_set;
  DWORD ex_clear;
  // A frameless case also requires the inner position to equal the outer position.
  bool frameless;  // outer size equals inner size
};

// The options arrive by value, so only the copy is changed and the base options stay as they were.
// The captureless lambdas in kStyleCases convert to this function pointer.
WindowOptions with(WindowOptions o, void (*change)(WindowOptions&)) {
  change(o);
  return o;
}

// A picture of `width` × `height` whose every pixel differs from its
// neighbours, rows top-down.
host::Backdrop pattern(uint32_t width, uint32_t height) {
  // Four bytes per pixel, rows top-down: R = 2x+1, G = 4y+2, B = (7x) xor (13y), A = 255, each
  // wrapping at 256. For example, pixel (1,2) is {3, 10, 29, 255}. R steps by 2 across a row and G
  // by 4 down a column, so neighbours differ.
  auto rgba = std::make_shared<std::vector<uint8_t>>();
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      rgba->insert(rgba->end(), {static_cast<uint8_t>(x * 2 + 1), static_cast<uint8_t>(y * 4 + 2),
                                 static_cast<uint8_t>((x * 7) ^ (y * 13)), 255});
    }
  }
  // The buffer holds width × height × 4 bytes; pattern(4, 4) gives 64.
  return {width, height, std::move(rgba)};
}

// The last case expects WS_CLIPCHILDREN to be cleared, so the window's own painting is not clipped
// away around its child.
const StyleCase kStyleCases[] = {
    {"mascot", mascot_options(), WS_POPUP, WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
     WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOREDIRECTIONBITMAP, WS_EX_NOACTIVATE | WS_EX_APPWINDOW | WS_EX_LAYERED,
     true},
    {"decorated", plain_options(), WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_POPUP,
     0, WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP, false},
    {"decorated fixed size", with(plain_options(), [](WindowOptions& o) { o.resizable = false; }),
     WS_CAPTION | WS_MINIMIZEBOX, WS_THICKFRAME | WS_MAXIMIZEBOX, 0, 0, false},
    {"undecorated resizable",
     with(plain_options(), [](WindowOptions& o) { o.decorations = false; }), WS_POPUP | WS_THICKFRAME, WS_CAPTION,
     0, WS_EX_LAYERED | WS_EX_NOREDIRECTIONBITMAP, true},
    {"not focusable", with(plain_options(), [](WindowOptions& o) { o.focusable = false; }), 0, 0, WS_EX_NOACTIVATE,
     0, false},
    // Opaque, and its own painting reaches beneath its page.
    {"with a backdrop",
     with(plain_options(),
          [](WindowOptions& o) {
            o.decorations = false;
            o.backdrop = pattern(4, 4);
          }),
     WS_POPUP, WS_CLIPCHILDREN, 0, WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOREDIRECTIONBITMAP, true},
};

// All cases are hidden at creation, so each must report itself invisible.
TEST_F(WindowTest, OptionsGiveStylesAndSizesAtScaleOne) {
  for (const auto& c : kStyleCases) {
    SCOPED_TRACE(c.name);
    HWND hwnd = create(c.options);
    ASSERT_NE(hwnd, nullptr);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    const auto ex = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    EXPECT_EQ(style & c.style_set, c.style_set);
    EXPECT_EQ(style & c.style_clear, 0u);
    EXPECT_EQ(ex & c.ex_set, c.ex_set);
    EXPECT_EQ(ex & c.ex_clear, 0u);

    // At scale 1.0, logical and physical units coincide, so the mascot's 62 logical units are 62
    // pixels and the option's numbers compare directly with inner_size.
    EXPECT_EQ(*backend.scale_factor(last_id), 1.0);
    const host::Size want{static_cast<uint32_t>(c.options.size.width),
                          static_cast<uint32_t>(c.options.size.height)};
    EXPECT_EQ(*backend.inner_size(last_id), want);
    const host::Size outer = *backend.outer_size(last_id);
    if (c.frameless) {
      EXPECT_EQ(outer, want);
      EXPECT_EQ(*backend.inner_position(last_id), *backend.outer_position(last_id));
    } else {
      // A frame adds to both dimensions, so the outer size must be strictly larger in width and
      // height.
      EXPECT_GT(outer.width, want.width);
      EXPECT_GT(outer.height, want.height);
    }
    EXPECT_FALSE(*backend.is_visible(last_id));
  }
}

TEST_F(WindowTest, TitleAndClassIconComeFromTheProgram) {
  HWND hwnd = create(mascot_options());
  wchar_t title[64] = {};
  GetWindowTextW(hwnd, title, 64);
  EXPECT_STREQ(title, L"Pelmoran");
  // The tests carry the program's resources: the window class has its icon.
  EXPECT_NE(reinterpret_cast<HICON>(GetClassLongPtrW(hwnd, GCLP_HICON)), LoadIconW(nullptr, IDI_APPLICATION));
}

// Wherever the system has the window painted again, the picture comes back
// one pixel to one pixel from the client area's corner, black beyond it.
TEST_F(WindowTest, ABackdropIsWhatTheWindowShowsWithoutAPage) {
  // The 97×61 picture is smaller than the 120×80 client area, so both paths are checked: the
  // copied picture, and the black in columns 97–119 and rows 61–79.
  constexpr int kLeft = 40, kTop = 50, kWidth = 120, kHeight = 80;
  const host::Backdrop picture = pattern(97, 61);
  WindowOptions o = plain_options();
  o.decorations = false;
  o.always_on_top = true;
  o.skip_taskbar = true;
  o.visible = true;
  o.focused = false;
  o.position = host::Position{Unit::physical, kLeft, kTop};
  o.size = {Unit::physical, kWidth, kHeight};
  o.backdrop = picture;

  // Built in the same RGBA order as the screen copy after conversion. Inside the picture, pixel
  // (x,y) copies bytes from (y·97+x)·4; for example, (2,1) comes from offset 396.
  std::vector<uint8_t> want;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (x < static_cast<int>(picture.width) && y < static_cast<int>(picture.height)) {
        const auto* p = picture.rgba->data() + (static_cast<size_t>(y) * picture.width + x) * 4;
        want.insert(want.end(), p, p + 4);
      } else {
        want.insert(want.end(), {0, 0, 0, 255});
      }
    }
  }
  platform::win32::GdiScreen screen;
  // Left, top, right, bottom in screen coordinates. This matches the client area only because the
  // window has no frame and is placed at 40,50 physical. Being topmost keeps other windows off it.
  const platform::Rect area{kLeft, kTop, kLeft + kWidth, kTop + kHeight};
  // What the screen shows there once it settles, or after five seconds.
  auto shown = [&] {
    std::vector<uint8_t> pixels;
    // Messages are pumped so the window can paint. The loop stops at the first exact match;
    // otherwise it waits up to 20 ms for input and copies again. After five seconds it returns the
    // last copy so the difference can be reported.
    const ULONGLONG until = GetTickCount64() + 5000;
    do {
      pump_messages();
      pixels = screen.copy_bgrx(area);
      pelmoran::bgrx_to_rgba(pixels);
      if (pixels == want) break;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    } while (GetTickCount64() < until);
    return pixels;
  };
  // An empty string means equal. Otherwise the text names a size mismatch or the first differing
  // pixel: byte 1924 is pixel 481, reported as "first at 1,4" (481 % 120 and 481 / 120).
  auto first_difference = [&](const std::vector<uint8_t>& pixels) -> std::string {
    if (pixels.size() != want.size()) return "a copy of " + std::to_string(pixels.size()) + " bytes";
    for (size_t i = 0; i < want.size(); ++i) {
      if (pixels[i] != want[i]) {
        const size_t pixel = i / 4;
        return "first at " + std::to_string(pixel % kWidth) + "," + std::to_string(pixel / kWidth);
      }
    }
    return "";
  };

  HWND hwnd = create(o);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(first_difference(shown()), "") << "when shown";

  // Drawn over behind the window's back, then handed back to it to paint.
  struct Repaint {
    const char* name;
    BOOL erase;
  };
  // White is painted over the whole client area through a plain window DC, outside the window's
  // own painting. The area is then invalidated so the window must restore its picture. With erase
  // TRUE, the background is also erased when painting begins.
  for (const Repaint& r : {Repaint{"painted again", FALSE}, Repaint{"erased and painted again", TRUE}}) {
    HDC dc = GetDC(hwnd);
    const RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(hwnd, dc);
    InvalidateRect(hwnd, nullptr, r.erase);
    EXPECT_EQ(first_difference(shown()), "") << r.name;
  }
}

// Showing and hiding through the backend are reflected in is_visible.
TEST_F(WindowTest, ShowHideAndVisibility) {
  create(mascot_options());
  EXPECT_FALSE(*backend.is_visible(last_id));
  ASSERT_TRUE(backend.show(last_id).ok());
  EXPECT_TRUE(*backend.is_visible(last_id));
  ASSERT_TRUE(backend.hide(last_id).ok());
  EXPECT_FALSE(*backend.is_visible(last_id));

  // A window created with visible set is visible without a call to show.
  WindowOptions shown = plain_options();
  shown.visible = true;
  create(shown);
  EXPECT_TRUE(*backend.is_visible(last_id));
}

TEST_F(WindowTest, ShownWithoutFocusLeavesTheForegroundAlone) {
  WindowOptions first = plain_options();
  first.visible = true;
  HWND focused = create(first);
  SetForegroundWindow(focused);
  // Activation messages are handled before the foreground is checked.
  pump_messages();
  ASSERT_EQ(GetForegroundWindow(), focused);

  // The mascot has focused set to false. Shown at creation, it must not take the foreground from
  // the first window, nor report focus itself.
  WindowOptions quiet = mascot_options();
  quiet.visible = true;
  create(quiet);
  pump_messages();
  EXPECT_TRUE(*backend.is_visible(last_id));
  EXPECT_EQ(GetForegroundWindow(), focused);
  EXPECT_FALSE(*backend.is_focused(last_id));
}

TEST_F(WindowTest, PositionAndCentreAtCreation) {
  WindowOptions placed = mascot_options();
  // At scale 1, a logical position of 100,120 becomes the same outer position in pixels.
  placed.position = host::Position{Unit::logical, 100, 120};
  create(placed);
  EXPECT_EQ(*backend.outer_position(last_id), (host::Point{100, 120}));

  WindowOptions centred = mascot_options();
  centred.size = {Unit::physical, 200, 100};
  centred.center = true;
  HWND hwnd = create(centred);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info);
  const RECT& work = info.rcWork;
  // The window is centred in the monitor's work area with integer halves. For example, a work area
  // of 0,0–1920,1040 gives (860, 470).
  EXPECT_EQ(*backend.outer_position(last_id),
            (host::Point{work.left + (work.right - work.left - 200) / 2, work.top + (work.bottom - work.top - 100) / 2}));
}

TEST_F(WindowTest, SetPositionAndSize) {
  create(plain_options());
  ASSERT_TRUE(backend.set_position(last_id, {Unit::physical, 40, 50}).ok());
  EXPECT_EQ(*backend.outer_position(last_id), (host::Point{40, 50}));
  // The fractional logical 70.4 lands on whole pixel 70, and negative coordinates are accepted.
  ASSERT_TRUE(backend.set_position(last_id, {Unit::logical, -30, 70.4}).ok());
  EXPECT_EQ(*backend.outer_position(last_id), (host::Point{-30, 70}));

  // A size is the inner size, also for a window with a frame.
  ASSERT_TRUE(backend.set_size(last_id, {Unit::logical, 420, 180}).ok());
  EXPECT_EQ(*backend.inner_size(last_id), (host::Size{420, 180}));
  EXPECT_EQ(*backend.outer_position(last_id), (host::Point{-30, 70}));
}

TEST_F(WindowTest, MinimumSizeHoldsAgainstSmallerSizes) {
  WindowOptions o = plain_options();
  o.decorations = false;
  // The minimum is given in logical units but compared with a physical request; at scale 1 the two
  // coincide.
  o.min_size = host::Extent{Unit::logical, 150, 120};
  create(o);
  ASSERT_TRUE(backend.set_size(last_id, {Unit::physical, 50, 50}).ok());
  EXPECT_EQ(*backend.inner_size(last_id), (host::Size{150, 120}));
}

TEST_F(WindowTest, UnknownWindowIsAnError) {
  create(plain_options());
  // An id 100 past the last one created is unknown to the backend, and each operation reports that
  // as an error.
  const host::WindowId missing = last_id + 100;
  EXPECT_EQ(backend.show(missing).error(), "window not found");
  EXPECT_FALSE(backend.outer_size(missing).ok());
  EXPECT_FALSE(backend.destroy(missing).ok());
}

TEST_F(WindowTest, MonitorsDescribeTheScreen) {
  create(plain_options());
  auto monitors = backend.monitors();
  ASSERT_TRUE(monitors.ok());
  ASSERT_FALSE(monitors->empty());
  auto primary = backend.primary_monitor();
  ASSERT_TRUE(primary.ok());
  ASSERT_TRUE(primary->has_value());
  const host::Monitor& p = **primary;
  EXPECT_EQ(p.position, (host::Point{0, 0}));
  EXPECT_EQ(p.size, (host::Size{static_cast<uint32_t>(GetSystemMetrics(SM_CXSCREEN)),
                                static_cast<uint32_t>(GetSystemMetrics(SM_CYSCREEN))}));
  EXPECT_EQ(p.scale_factor, 1.0);
  EXPECT_FALSE(p.name.empty());
  EXPECT_NE(std::find(monitors->begin(), monitors->end(), p), monitors->end());
  // The window, created without a position, is expected on the primary monitor.
  auto current = backend.current_monitor(last_id);
  ASSERT_TRUE(current.ok() && current->has_value());
  EXPECT_EQ(**current, p);
}

// Notifications reach the sink from the loop, in the order they happen.
TEST(WindowEventsTest, MoveResizeAndDestroyAreReported) {
  Win32Backend backend{win32_test::plain_windows()};
  win32_test::RecordingSink sink;
  host::WindowId id = 0;
  // on_ready runs inside the loop. The records are cleared after creation so that only the
  // notifications of the following calls count. The code passed to exit becomes run's return
  // value.
  const int code = win32_test::run_loop(backend, sink, [&] {
    id = *backend.create_window(mascot_options());
    sink.events.clear();
    sink.moves.clear();
    sink.resizes.clear();
    (void)backend.set_position(id, {Unit::physical, 10, 20});
    (void)backend.set_size(id, {Unit::physical, 90, 30});
    (void)backend.destroy(id);
    backend.exit(7);
  });
  EXPECT_EQ(code, 7);
  // Exactly one move and one resize are expected, carrying the requested values. Afterwards the
  // destroyed id is no longer known.
  EXPECT_EQ(sink.moves, (std::vector<host::Point>{{10, 20}}));
  EXPECT_EQ(sink.resizes, (std::vector<host::Size>{{90, 30}}));
  EXPECT_EQ(sink.destroyed, (std::vector<host::WindowId>{id}));
  EXPECT_FALSE(backend.is_visible(id).ok());
}

TEST(WindowEventsTest, FocusChangesAreReported) {
  Win32Backend backend{win32_test::plain_windows()};
  win32_test::RecordingSink sink;
  host::WindowId a = 0;
  host::WindowId b = 0;
  bool a_focused = false;
  // A failing ASSERT inside this task returns only from the task, so exit is not reached and the
  // watchdog ends the loop after ten seconds.
  win32_test::run_loop(backend, sink, [&] {
    WindowOptions shown = plain_options();
    shown.visible = true;
    a = *backend.create_window(shown);
    b = *backend.create_window(shown);
    // After creation b holds the focus, so each set_focus reports the loss of the old focus before
    // the gain of the new one.
    sink.events.clear();
    ASSERT_TRUE(backend.set_focus(a).ok());
    // Read here because by the end b holds the focus.
    a_focused = *backend.is_focused(a);
    ASSERT_TRUE(backend.set_focus(b).ok());
    backend.exit(0);
  });
  EXPECT_TRUE(a_focused);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"blur " + std::to_string(b), "focus " + std::to_string(a),
                                                   "blur " + std::to_string(a), "focus " + std::to_string(b)}));
}

TEST(WindowEventsTest, CloseDestroysFromTheLoop) {
  Win32Backend backend{win32_test::plain_windows()};
  win32_test::RecordingSink sink;
  host::WindowId id = 0;
  // Starts true, so if the posted task never runs the final check fails.
  bool found_after_close = true;
  win32_test::run_loop(backend, sink, [&] {
    id = *backend.create_window(plain_options());
    // close succeeds while the window still exists.
    ASSERT_TRUE(backend.close(id).ok());
    // The close is carried out by the loop, after this task.
    backend.post([&] {
      found_after_close = backend.is_visible(id).ok();
      backend.exit(0);
    });
  });
  EXPECT_EQ(sink.destroyed, (std::vector<host::WindowId>{id}));
  EXPECT_FALSE(found_after_close);
}

}  // namespace
