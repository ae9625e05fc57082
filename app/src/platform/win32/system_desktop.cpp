/*
 * Answers desktop questions about windows passed as integer handles: where the cursor and a window
 * are, moving or resizing without changing z-order or activation, making a window non-activating,
 * and whether the user is busy.
 */
#include "platform/win32/system_desktop.h"

#include <windows.h>
#include <shellapi.h>

namespace platform::win32 {

namespace {

HWND window_of(uintptr_t native) { return reinterpret_cast<HWND>(native); }

}  // namespace

std::optional<host::Point> SystemDesktop::cursor_pos() {
  POINT p{};
  if (!GetCursorPos(&p)) return std::nullopt;
  return host::Point{p.x, p.y};
}

std::optional<Rect> SystemDesktop::window_rect(uintptr_t native) {
  RECT r{};
  if (!GetWindowRect(window_of(native), &r)) return std::nullopt;
  return Rect{r.left, r.top, r.right, r.bottom};
}

bool SystemDesktop::move_window(uintptr_t native, int32_t x, int32_t y) {
  // SWP_NOSIZE makes the zero width and height ignored.
  return SetWindowPos(window_of(native), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool SystemDesktop::set_window_bounds(uintptr_t native, int32_t x, int32_t y, int32_t width, int32_t height) {
  return SetWindowPos(window_of(native), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

bool SystemDesktop::keep_no_activate(uintptr_t native) {
  HWND hwnd = window_of(native);
  SetLastError(ERROR_SUCCESS);
  // Both a zero style and a failure return 0, so the error cleared just before tells the two
  // apart.
  const LONG_PTR ex_style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  if (ex_style == 0 && GetLastError() != ERROR_SUCCESS) return false;
  const LONG_PTR wanted = ex_style | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
  // A window that already has both bits is left untouched.
  if (wanted == ex_style) return true;
  SetLastError(ERROR_SUCCESS);
  // Success returns the previous style, which may itself be 0, so the last error decides.
  return SetWindowLongPtrW(hwnd, GWL_EXSTYLE, wanted) != 0 || GetLastError() == ERROR_SUCCESS;
}

std::optional<UserState> SystemDesktop::user_state() {
  QUERY_USER_NOTIFICATION_STATE state{};
  if (FAILED(SHQueryUserNotificationState(&state))) return std::nullopt;
  // Busy, full-screen Direct3D and presentation mode count as busy. Every other state, including a
  // failed match, counts as normal.
  switch (state) {
    case QUNS_BUSY:
    case QUNS_RUNNING_D3D_FULL_SCREEN:
    case QUNS_PRESENTATION_MODE:
      return UserState::busy;
    default:
      return UserState::normal;
  }
}

}  // namespace platform::win32
