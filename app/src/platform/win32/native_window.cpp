#include "platform/win32/native_window.h"

#include <dwmapi.h>

#include <algorithm>
#include <cmath>

#include "platform/win32/dpi.h"
#include "platform/win32/resources/resource_ids.h"
#include "platform/win32/text.h"
#include "platform/win32/window_style.h"

namespace platform::win32 {

namespace {

constexpr wchar_t kClassName[] = L"Pelmoran.Window";

LONG width_of(const RECT& r) { return r.right - r.left; }
LONG height_of(const RECT& r) { return r.bottom - r.top; }

SIZE client_size(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return SIZE{width_of(r), height_of(r)};
}

// BeginPaint to EndPaint.
class PaintScope {
 public:
  explicit PaintScope(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &paint_)) {}
  ~PaintScope() { EndPaint(hwnd_, &paint_); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  HDC dc() const { return dc_; }

 private:
  HWND hwnd_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

}  // namespace

NativeWindow::NativeWindow(host::WindowId id, const host::WindowOptions& options, WindowEvents& events)
    : id_(id), options_(options), events_(events) {
  if (options.backdrop) backdrop_.emplace(*options.backdrop);
}

NativeWindow::~NativeWindow() {
  // The page goes before its parent window; the window in the body, so that
  // the messages of its destruction find every member alive.
  drop_page();
  window_.reset();
}

host::Result<std::unique_ptr<NativeWindow>> NativeWindow::create(host::WindowId id,
                                                                 const host::WindowOptions& options,
                                                                 WindowEvents& events) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  static const DWORD class_error = [instance] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &NativeWindow::procedure;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(PELMORAN_ICON));
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) ? DWORD{ERROR_SUCCESS} : GetLastError();
  }();
  if (class_error != ERROR_SUCCESS && class_error != ERROR_CLASS_ALREADY_EXISTS) {
    return host::fail("cannot register the window class: " + error_text(class_error));
  }

  std::unique_ptr<NativeWindow> window(new NativeWindow(id, options, events));
  const WindowStyle style = style_for(options);

  // Logical values are converted at the scale of the monitor the window will
  // be on: the one under its position, or the primary one.
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  double scale = monitor_scale(monitor);
  std::optional<POINT> at;
  if (options.position) {
    at = POINT{to_physical(options.position->x, options.position->unit, scale),
               to_physical(options.position->y, options.position->unit, scale)};
    monitor = MonitorFromPoint(*at, MONITOR_DEFAULTTONEAREST);
    scale = monitor_scale(monitor);
  }
  const UINT dpi = static_cast<UINT>(std::lround(scale * 96.0));
  const SIZE inner{std::max(0, to_physical(options.size.width, options.size.unit, scale)),
                   std::max(0, to_physical(options.size.height, options.size.unit, scale))};
  const SIZE outer = window->outer_for_inner(inner, dpi);
  if (!at && options.center) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
      const RECT& work = info.rcWork;
      at = POINT{work.left + (width_of(work) - outer.cx) / 2, work.top + (height_of(work) - outer.cy) / 2};
    }
  }

  HWND hwnd = CreateWindowExW(style.ex_style, kClassName, widen(options.title).c_str(), style.style,
                              at ? at->x : CW_USEDEFAULT, at ? at->y : CW_USEDEFAULT, outer.cx, outer.cy, nullptr,
                              nullptr, instance, window.get());
  if (!hwnd) return last_error("cannot create the window `" + options.label + "`");

  // Placed on a monitor of another scale than assumed: size it again there.
  if (GetDpiForWindow(hwnd) != dpi && options.size.unit == host::Unit::logical) {
    (void)window->set_size(options.size);
  }
  if (!options.closable) EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  if (!options.decorations && options.shadow && !options.transparent) {
    // A one-pixel frame inside the client area makes the compositor draw the shadow.
    MARGINS margins{1, 1, 1, 1};
    DwmExtendFrameIntoClientArea(hwnd, &margins);
  }

  const bool take_focus = options.focused && options.focusable;
  if (options.visible) ShowWindow(hwnd, take_focus ? SW_SHOW : SW_SHOWNOACTIVATE);
  return window;
}

WebViewRequest NativeWindow::page_request(const std::filesystem::path& web_data) {
  WindowEvents& events = events_;
  const host::WindowId id = id_;
  // The web view belongs to the window and goes before it: it may call back into it.
  WebViewRequest request{hwnd(), options_, web_data,
                         [&events, id](const std::string& text) { events.page_message(id, text); },
                         [&events, id](PageFailure failure) { events.page_failed(id, failure); },
                         {}};
  if (options_.escape_closes_while_loading) request.on_escape = [this] { return close_on_escape(); };
  return request;
}

void NativeWindow::page_coming(std::unique_ptr<WebViewCreation> creation) {
  drop_page();
  creation_ = std::move(creation);
}

void NativeWindow::page_arrived(std::unique_ptr<WebView> web_view) {
  drop_page();
  web_view_ = std::move(web_view);
  if (!web_view_) return;
  web_view_->fit_to_parent();
  // The keyboard went to the window while it had no page: it goes on to the page.
  if (GetFocus() == hwnd()) web_view_->focus();
}

void NativeWindow::drop_page() {
  creation_.reset();
  web_view_.reset();
  // A new page loads anew.
  page_ready_ = false;
}

void NativeWindow::reload_page() {
  if (!web_view_) return;
  page_ready_ = false;
  web_view_->reload();
}

SIZE NativeWindow::outer_for_inner(SIZE inner, UINT dpi) const {
  if (!options_.decorations) return inner;  // no frame: see WM_NCCALCSIZE
  WindowStyle style = style_for(options_);
  if (HWND hwnd = window_.get()) {
    style.style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    style.ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  }
  RECT r{0, 0, inner.cx, inner.cy};
  AdjustWindowRectExForDpi(&r, style.style, FALSE, style.ex_style, dpi);
  return SIZE{width_of(r), height_of(r)};
}

LRESULT CALLBACK NativeWindow::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* created = static_cast<NativeWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    created->window_.reset(hwnd);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* self = reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->window_.release();
    WindowEvents& events = self->events_;
    const host::WindowId id = self->id_;
    LRESULT result = DefWindowProcW(hwnd, message, wparam, lparam);
    events.window_gone(id);
    return result;
  }
  if (auto handled = self->handle(message, wparam, lparam)) return *handled;
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

std::optional<LRESULT> NativeWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCALCSIZE:
      // Undecorated: the client area is the whole window, even with a sizing frame.
      if (!options_.decorations) return 0;
      break;
    case WM_GETMINMAXINFO:
      if (options_.min_size) {
        const double scale = scale_factor();
        const SIZE inner{std::max(0, to_physical(options_.min_size->width, options_.min_size->unit, scale)),
                         std::max(0, to_physical(options_.min_size->height, options_.min_size->unit, scale))};
        const SIZE outer = outer_for_inner(inner, GetDpiForWindow(hwnd()));
        reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = POINT{outer.cx, outer.cy};
        return 0;
      }
      break;
    case WM_MOVE:
      if (web_view_) web_view_->parent_moved();
      events_.window_moved(id_, outer_position());
      break;
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) {
        if (web_view_) web_view_->fit_to_parent();
        events_.window_resized(id_, inner_size());
      }
      break;
    case WM_ACTIVATE:
      events_.window_focus(id_, LOWORD(wparam) != WA_INACTIVE);
      break;
    case WM_SETFOCUS:
      // The keyboard goes on to the page.
      if (web_view_) web_view_->focus();
      break;
    case WM_DPICHANGED: {
      if (placing_) return 0;
      const RECT& r = *reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd(), nullptr, r.left, r.top, width_of(r), height_of(r), SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ERASEBKGND:
      if (options_.transparent) return 1;
      if (backdrop_) {
        // Erased as it comes on the screen: the picture is there at once.
        // Within BeginPaint, WM_PAINT draws it right after.
        if (!painting_) backdrop_->paint(reinterpret_cast<HDC>(wparam), client_size(hwnd()));
        return 1;
      }
      break;
    case WM_PAINT:
      // Nothing of its own to draw: the page covers it.
      if (options_.transparent) {
        ValidateRect(hwnd(), nullptr);
        return 0;
      }
      if (backdrop_) {
        paint_backdrop();
        return 0;
      }
      break;
    case WM_KEYDOWN:
      // The window has the keyboard itself while it has no page to hand it to.
      if (wparam == VK_ESCAPE && close_on_escape()) return 0;
      break;
    case WM_DESTROY:
      drop_page();
      events_.window_destroyed(id_);
      break;
    default:
      break;
  }
  return std::nullopt;
}

void NativeWindow::paint_backdrop() {
  painting_ = true;
  PaintScope paint(hwnd());
  painting_ = false;
  backdrop_->paint(paint.dc(), client_size(hwnd()));
}

// Until the page says it is ready, nothing of the page may hear the key.
bool NativeWindow::close_on_escape() {
  if (!options_.escape_closes_while_loading || page_ready_) return false;
  (void)close();
  return true;
}

host::Status NativeWindow::show() {
  const auto ex_style = GetWindowLongPtrW(hwnd(), GWL_EXSTYLE);
  ShowWindow(hwnd(), (ex_style & WS_EX_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  return {};
}

host::Status NativeWindow::hide() {
  ShowWindow(hwnd(), SW_HIDE);
  return {};
}

host::Status NativeWindow::close() {
  if (!PostMessageW(hwnd(), WM_CLOSE, 0, 0)) return last_error("cannot close the window");
  return {};
}

host::Status NativeWindow::set_focus() {
  if (IsIconic(hwnd())) ShowWindow(hwnd(), SW_RESTORE);
  // The system may refuse to bring another program's foreground to us: the
  // page still gets the keyboard focus inside the window, and the refusal is
  // the call's error.
  const bool brought = SetForegroundWindow(hwnd()) || GetForegroundWindow() == hwnd();
  if (web_view_) web_view_->focus();
  if (!brought) return host::fail("the system kept the keyboard with another window");
  return {};
}

bool NativeWindow::is_visible() const { return IsWindowVisible(hwnd()); }

bool NativeWindow::is_focused() const { return GetForegroundWindow() == hwnd(); }

double NativeWindow::scale_factor() const { return window_scale(hwnd()); }

host::Point NativeWindow::inner_position() const {
  POINT p{0, 0};
  ClientToScreen(hwnd(), &p);
  return {p.x, p.y};
}

host::Point NativeWindow::outer_position() const {
  RECT r{};
  GetWindowRect(hwnd(), &r);
  return {r.left, r.top};
}

host::Size NativeWindow::inner_size() const {
  RECT r{};
  GetClientRect(hwnd(), &r);
  return {static_cast<uint32_t>(std::max(0L, width_of(r))), static_cast<uint32_t>(std::max(0L, height_of(r)))};
}

host::Size NativeWindow::outer_size() const {
  RECT r{};
  GetWindowRect(hwnd(), &r);
  return {static_cast<uint32_t>(std::max(0L, width_of(r))), static_cast<uint32_t>(std::max(0L, height_of(r)))};
}

host::Status NativeWindow::set_position(host::Position position) {
  const double scale = scale_factor();
  const int x = to_physical(position.x, position.unit, scale);
  const int y = to_physical(position.y, position.unit, scale);
  if (!SetWindowPos(hwnd(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    return last_error("cannot move the window");
  }
  return {};
}

host::Status NativeWindow::set_size(host::Extent size) {
  const double scale = scale_factor();
  const SIZE inner{std::max(0, to_physical(size.width, size.unit, scale)),
                   std::max(0, to_physical(size.height, size.unit, scale))};
  const SIZE outer = outer_for_inner(inner, GetDpiForWindow(hwnd()));
  if (!SetWindowPos(hwnd(), nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    return last_error("cannot resize the window");
  }
  return {};
}

host::Status NativeWindow::set_bounds(host::Position position, host::Extent size) {
  const double scale = scale_factor();
  const int x = to_physical(position.x, position.unit, scale);
  const int y = to_physical(position.y, position.unit, scale);
  const SIZE inner{std::max(0, to_physical(size.width, size.unit, scale)),
                   std::max(0, to_physical(size.height, size.unit, scale))};
  // The frame is that of the monitor the window lands on.
  const double landing = monitor_scale(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST));
  const SIZE outer = outer_for_inner(inner, static_cast<UINT>(std::lround(landing * 96.0)));
  placing_ = true;
  const BOOL placed = SetWindowPos(hwnd(), nullptr, x, y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  placing_ = false;
  if (!placed) return last_error("cannot place the window");
  return {};
}

host::Status NativeWindow::start_system_drag(WPARAM hit_test) {
  POINT cursor{};
  GetCursorPos(&cursor);
  ReleaseCapture();
  // Posted, not sent: the system's move or size loop then runs from the
  // message loop and this call returns at once.
  const LPARAM at = MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(cursor.x)),
                               static_cast<WORD>(static_cast<SHORT>(cursor.y)));
  if (!PostMessageW(hwnd(), WM_NCLBUTTONDOWN, hit_test, at)) return last_error("cannot start dragging");
  return {};
}

host::Status NativeWindow::start_dragging() { return start_system_drag(HTCAPTION); }

host::Status NativeWindow::start_resize_east() { return start_system_drag(HTRIGHT); }

host::Status NativeWindow::set_ignore_cursor_events(bool ignore) {
  // Click-through is a transparent layered window, both bits together; the
  // other extended styles (set here or by the program) are kept.
  constexpr LONG_PTR kClickThrough = WS_EX_TRANSPARENT | WS_EX_LAYERED;
  LONG_PTR ex_style = GetWindowLongPtrW(hwnd(), GWL_EXSTYLE);
  ex_style = ignore ? ex_style | kClickThrough : ex_style & ~kClickThrough;
  SetLastError(ERROR_SUCCESS);
  if (!SetWindowLongPtrW(hwnd(), GWL_EXSTYLE, ex_style) && GetLastError() != ERROR_SUCCESS) {
    return last_error("cannot change the window's click-through");
  }
  // A transparent window's page keeps drawing itself: layered attributes
  // would give it an opaque surface of the system's. An opaque window that
  // has just become layered is invisible until its opacity is set.
  if (ignore && !options_.transparent) SetLayeredWindowAttributes(hwnd(), 0, 255, LWA_ALPHA);
  return {};
}

}  // namespace platform::win32
