#pragma once
// What a person sees of another process's windows, watched from a test: when
// they are shown and hidden, and what the screen shows where a window of the
// test's own stands.
#include <windows.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/gdi_screen.h"
#include "process_support.h"

namespace win32_test {

// The windows of a process shown and hidden, as a watcher that looks every
// millisecond or two sees them (Wine reports no show or hide events to other
// processes): by the round of looking in which each change was seen. Changes
// seen in one round came in an order it cannot tell. A window first seen
// shown counts as shown then.
class ShowHideLog {
 public:
  explicit ShowHideLog(DWORD process)
      : watcher_([this, process](std::stop_token stop) {
          std::map<HWND, bool> known;
          while (!stop.stop_requested()) {
            for (HWND hwnd : windows_of(process, L"Pelmoran.Window")) {
              const bool shown = IsWindowVisible(hwnd);
              const auto it = known.find(hwnd);
              if (it == known.end() ? shown : it->second != shown) {
                std::lock_guard lock(mutex_);
                entries_.push_back({hwnd, shown, round_});
              }
              known[hwnd] = shown;
            }
            {
              std::lock_guard lock(mutex_);
              ++round_;
            }
            Sleep(1);
          }
        }) {}
  ShowHideLog(const ShowHideLog&) = delete;
  ShowHideLog& operator=(const ShowHideLog&) = delete;

  // The round of looking under way.
  uint64_t round() const {
    std::lock_guard lock(mutex_);
    return round_;
  }

  // The round in which `window` was first seen shown (hidden), from round `from` on.
  std::optional<uint64_t> first(HWND window, bool shown, uint64_t from = 0) const {
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.round >= from && entry.window == window && entry.shown == shown) return entry.round;
    }
    return std::nullopt;
  }

 private:
  struct Entry {
    HWND window;
    bool shown;
    uint64_t round;
  };

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  uint64_t round_ = 0;
  std::jthread watcher_;  // last: it stops before the rest goes
};

// A window of the test's own in one colour, beneath the program's windows
// (which stay above the others) and never taking the keyboard.
class Canvas {
 public:
  explicit Canvas(RECT where) : where_(where) {
    static const ATOM registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = &Canvas::procedure;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = kClass;
      return RegisterClassW(&wc);
    }();
    (void)registered;
    hwnd_ = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kClass, L"Canvas", WS_POPUP, where.left, where.top,
                            where.right - where.left, where.bottom - where.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    ShowWindow(hwnd_, SW_SHOWNA);
  }
  ~Canvas() { DestroyWindow(hwnd_); }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void paint(COLORREF colour) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
  }

  // Whether the middle of where it stands shows `colour` on the screen.
  bool on_screen(COLORREF colour) const { return shown() == colour; }

  // The colour the middle of where it stands shows on the screen; none
  // where it is not one colour.
  std::optional<COLORREF> shown() const {
    const LONG x = (where_.left + where_.right) / 2, y = (where_.top + where_.bottom) / 2;
    const platform::Rect middle{x - 8, y - 8, x + 8, y + 8};
    const std::vector<uint8_t> bgrx = platform::win32::GdiScreen().copy_bgrx(middle);
    if (bgrx.size() < 4) return std::nullopt;
    for (size_t i = 4; i + 3 < bgrx.size(); i += 4) {
      if (bgrx[i] != bgrx[0] || bgrx[i + 1] != bgrx[1] || bgrx[i + 2] != bgrx[2]) return std::nullopt;
    }
    return RGB(bgrx[2], bgrx[1], bgrx[0]);
  }

 private:
  static constexpr wchar_t kClass[] = L"Pelmoran.Test.Canvas";

  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_PAINT) {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
      RECT all;
      GetClientRect(hwnd, &all);
      FillRect(dc, &all, brush);
      DeleteObject(brush);
      EndPaint(hwnd, &paint);
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  RECT where_;
  HWND hwnd_ = nullptr;
};

inline std::string colour_text(std::optional<COLORREF> colour) {
  if (!colour) return "no one colour";
  char text[16];
  snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(*colour), GetGValue(*colour), GetBValue(*colour));
  return text;
}

}  // namespace win32_test
