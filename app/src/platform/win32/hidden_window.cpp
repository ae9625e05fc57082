/*
 * Creates a never-shown window whose messages go to a handler. The window procedure binds the
 * window to its owner object at WM_NCCREATE and unbinds it at WM_NCDESTROY, so messages outside
 * that span go straight to DefWindowProcW.
 */
#include "platform/win32/hidden_window.h"

#include "platform/win32/text.h"

namespace platform::win32 {

host::Result<std::unique_ptr<HiddenWindow>> HiddenWindow::create(const wchar_t* class_name, Kind kind,
                                                                  Handler handler) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &HiddenWindow::procedure;
  wc.hInstance = instance;
  wc.lpszClassName = class_name;
  // A class left registered by an earlier call is reused, so create can run again with the same
  // class name.
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return last_error("cannot register the window class");
  }
  // The object exists before CreateWindowExW so the procedure can store the window handle into it
  // during WM_NCCREATE.
  std::unique_ptr<HiddenWindow> window(new HiddenWindow(std::move(handler)));
  HWND parent = kind == Kind::message_only ? HWND_MESSAGE : nullptr;
  DWORD ex_style = kind == Kind::top_level ? WS_EX_TOOLWINDOW : 0;
  HWND hwnd = CreateWindowExW(ex_style, class_name, L"", WS_POPUP, 0, 0, 0, 0, parent, nullptr, instance,
                              window.get());
  if (!hwnd) return last_error("cannot create a hidden window");
  return window;
}

LRESULT CALLBACK HiddenWindow::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<HiddenWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_.reset(hwnd);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<HiddenWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Clearing the user data here means any later message for this handle finds no owner and goes to
  // DefWindowProcW.
  if (message == WM_NCDESTROY && self) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->window_.release();
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  if (self && self->handler_) {
    if (auto handled = self->handler_(message, wparam, lparam)) return *handled;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace platform::win32
