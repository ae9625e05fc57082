// The GDI screen copy under Wine: a window of a known colour, copied with the
// rest of its monitor, comes out in its colours with full alpha.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/gdi_screen.h"
#include "shot/capture.h"
#include "win32_test_support.h"

namespace {

// The bytes checked after bgrx_to_rgba are this colour's red, green and blue in that order: 0xD0,
// 0x40, 0x20.
constexpr COLORREF kColour = RGB(0xD0, 0x40, 0x20);

// Fills the whole client area on WM_ERASEBKGND and returns 1 so the background counts as erased;
// WM_PAINT is left to DefWindowProcW.
LRESULT CALLBACK paint_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH brush = CreateSolidBrush(kColour);
    FillRect(reinterpret_cast<HDC>(wparam), &r, brush);
    DeleteObject(brush);
    return 1;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

TEST(GdiScreenTest, AWindowOfAKnownColourIsCopiedWithFullAlpha) {
  const std::wstring cls = L"PelmoranScreenTest";
  WNDCLASSW wc{};
  wc.lpfnWndProc = paint_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = cls.c_str();
  RegisterClassW(&wc);
  // The window covers x 40..159 and y 50..129 on screen; topmost keeps other windows off it while
  // it is copied.
  HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, cls.c_str(), L"known", WS_POPUP, 40, 50, 120, 80,
                              nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(hwnd);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd);
  // Pumps for about half a second (20 rounds of 25 ms) so the fill is on screen before the copy.
  for (int i = 0; i < 20; ++i) {
    win32_test::pump_messages();
    Sleep(25);
  }

  platform::win32::GdiScreen screen;
  auto monitor = screen.monitor_at({100, 90});
  ASSERT_TRUE(monitor);
  EXPECT_LE(monitor->left, 100);
  EXPECT_GT(monitor->right, 100);
  // A point on no monitor falls back to the primary one.
  auto primary = screen.monitor_at({-100000, -100000});
  ASSERT_TRUE(primary);
  // The primary monitor always has its origin at (0,0) in screen coordinates.
  EXPECT_EQ(primary->left, 0);
  EXPECT_EQ(primary->top, 0);

  auto pixels = screen.copy_bgrx(*monitor);
  const int w = monitor->right - monitor->left;
  // Four bytes a pixel with rows packed, so width × height × 4.
  ASSERT_EQ(pixels.size(), static_cast<size_t>(w) * (monitor->bottom - monitor->top) * 4);
  pelmoran::bgrx_to_rgba(pixels);
  // Three points inside the window: near its top-left corner, its middle and near its bottom-right
  // corner.
  for (auto [x, y] : {std::pair{45, 55}, std::pair{100, 90}, std::pair{155, 125}}) {
    // Offset from the monitor's origin; for example, with the origin at (0,0) and w = 1024, point
    // (100,90) gives (90·1024+100)·4 = 369040.
    const size_t at = (static_cast<size_t>(y - monitor->top) * w + (x - monitor->left)) * 4;
    EXPECT_EQ(pixels[at], 0xD0) << x << "," << y;
    EXPECT_EQ(pixels[at + 1], 0x40);
    EXPECT_EQ(pixels[at + 2], 0x20);
    EXPECT_EQ(pixels[at + 3], 255);
  }
  DestroyWindow(hwnd);
  UnregisterClassW(cls.c_str(), wc.hInstance);
}

}  // namespace
