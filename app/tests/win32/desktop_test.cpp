// Click-through and the desktop services that the watchers use on native windows.
#include <gtest/gtest.h>

#include "platform/win32/system_desktop.h"
#include "platform/win32/win32_backend.h"
#include "win32_test_support.h"

namespace {

using platform::win32::SystemDesktop;
using platform::win32::Win32Backend;

class DesktopTest : public ::testing::Test {
 protected:
  // Hidden and borderless; 80 × 40 physical pixels gives the rectangles checked below.
  host::WindowId create(bool transparent) {
    host::WindowOptions o;
    o.label = "w";
    o.decorations = false;
    o.transparent = transparent;
    o.size = {host::Unit::physical, 80, 40};
    o.visible = false;
    return *backend.create_window(o);
  }
  HWND hwnd(host::WindowId id) { return reinterpret_cast<HWND>(*backend.native_handle(id)); }
  DWORD ex_style(host::WindowId id) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd(id), GWL_EXSTYLE)); }

  Win32Backend backend{win32_test::plain_windows()};
  SystemDesktop desktop;
};

bool has_layered_attributes(HWND hwnd) {
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  return GetLayeredWindowAttributes(hwnd, &key, &alpha, &flags);
}

TEST_F(DesktopTest, ClickThroughTogglesOnlyItsOwnStyles) {
  // The two extended styles that click-through sets and clears together.
  constexpr DWORD kClickThrough = WS_EX_TRANSPARENT | WS_EX_LAYERED;
  for (bool transparent : {true, false}) {
    SCOPED_TRACE(transparent ? "transparent window" : "opaque window");
    const host::WindowId id = create(transparent);
    // Drawn by its page alone, from creation on.
    const DWORD own = transparent ? WS_EX_NOREDIRECTIONBITMAP : 0;
    EXPECT_EQ(ex_style(id) & (WS_EX_NOREDIRECTIONBITMAP | kClickThrough), own);
    // The program keeps its windows from taking focus and off the taskbar.
    ASSERT_TRUE(desktop.keep_no_activate(*backend.native_handle(id)));
    const DWORD kept = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | own;
    ASSERT_EQ(ex_style(id) & kept, kept);

    // Two rounds check that turning it on and off can be repeated with the same result.
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(backend.set_ignore_cursor_events(id, true).ok());
      EXPECT_EQ(ex_style(id) & (kClickThrough | kept), kClickThrough | kept);
      // A transparent window gets no opacity of the system's (that would
      // draw it as an opaque box); an opaque one stays visible.
      EXPECT_EQ(has_layered_attributes(hwnd(id)), !transparent);

      ASSERT_TRUE(backend.set_ignore_cursor_events(id, false).ok());
      // Turning it off clears only the click-through styles; the kept ones stay.
      EXPECT_EQ(ex_style(id) & (kClickThrough | kept), kept);
    }
  }
}

TEST_F(DesktopTest, MovesAndSizesNativeWindows) {
  const host::WindowId id = create(false);
  const uintptr_t native = *backend.native_handle(id);
  ASSERT_TRUE(desktop.move_window(native, 15, 25));
  // Moving keeps the size: left 15 plus width 80 gives right 95, and top 25 plus height 40 gives
  // bottom 65.
  EXPECT_EQ(desktop.window_rect(native), (platform::Rect{15, 25, 95, 65}));
  ASSERT_TRUE(desktop.set_window_bounds(native, -5, 7, 30, 20));
  // Bounds set the size too: right is -5 + 30 = 25, and bottom is 7 + 20 = 27.
  EXPECT_EQ(desktop.window_rect(native), (platform::Rect{-5, 7, 25, 27}));
  // The backend reports the same position as the desktop service.
  EXPECT_EQ(*backend.outer_position(id), (host::Point{-5, 7}));

  ASSERT_TRUE(backend.destroy(id).ok());
  // Once the window is destroyed, its handle yields no rectangle and can't be moved.
  EXPECT_FALSE(desktop.window_rect(native).has_value());
  EXPECT_FALSE(desktop.move_window(native, 0, 0));
}

TEST_F(DesktopTest, CursorPositionFollowsTheSystemCursor) {
  // The system cursor is moved first, so the service must report those same coordinates.
  ASSERT_TRUE(SetCursorPos(321, 123));
  EXPECT_EQ(desktop.cursor_pos(), (host::Point{321, 123}));
}

}  // namespace
