#include "platform/win32/win32_backend.h"

#include "host/panic.h"
#include "platform/win32/autostart.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/monitors.h"
#include "platform/win32/notice.h"
#include "platform/win32/single_instance.h"
#include "platform/win32/text.h"

namespace platform::win32 {

namespace {
constexpr UINT kRunTask = WM_APP + 1;
}

Win32Backend::Win32Backend(std::unique_ptr<WebViewFactory> web_views)
    : main_thread_(GetCurrentThreadId()),
      tasks_([this] { return PostMessageW(dispatch_hwnd_, kRunTask, 0, 0) != FALSE; }),
      web_views_(std::move(web_views)) {
  auto window = HiddenWindow::create(kDispatchClass, HiddenWindow::Kind::message_only,
                                     [this](UINT m, WPARAM w, LPARAM l) { return on_dispatch_message(m, w, l); });
  if (!window) host::panic("cannot start the event loop: " + window.error());
  dispatch_ = std::move(*window);
  dispatch_hwnd_ = dispatch_->hwnd();
  hotkeys_ = std::make_unique<HotKeys>(dispatch_hwnd_);
}

Win32Backend::~Win32Backend() {
  sink_ = nullptr;
  tray_.reset();
  hotkeys_.reset();
  // Destroying a window reports it gone, which touches windows_: empty it first.
  auto windows = std::move(windows_);
  windows.clear();
  retired_.clear();
}

// ---- Event loop --------------------------------------------------------------

bool Win32Backend::is_main_thread() const { return GetCurrentThreadId() == main_thread_; }

void Win32Backend::post(std::function<void()> task) { tasks_.push(std::move(task)); }

int Win32Backend::run(host::BackendSink& sink, std::function<void()> on_ready) {
  sink_ = &sink;
  post(std::move(on_ready));
  int code = 0;
  MSG message{};
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      code = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) {
      code = 1;
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  sink_ = nullptr;
  // The process ends right after the loop, without taking the backend down:
  // the icon goes now or stays behind in the notification area, and the
  // browser processes are told now that their pages are closed, so they let
  // go of the pages' data folder before a new start wants it.
  tray_.reset();
  for (auto& [id, window] : windows_) window->drop_page();
  web_views_->release();
  return code;
}

void Win32Backend::exit(int code) { PostQuitMessage(code); }

std::optional<LRESULT> Win32Backend::on_dispatch_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kRunTask:
      tasks_.run_next();
      return 0;
    case WM_COPYDATA: {
      const auto& data = *reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      if (instance_identifier_.empty() || !is_second_instance_message(data, instance_identifier_)) return FALSE;
      // Answered at once; the program hears of it from the loop, so the
      // later start is not kept waiting on it.
      post([this] { notify([](host::BackendSink& s) { s.on_second_instance(); }); });
      return TRUE;
    }
    case WM_CLOSE:
      // How the installer and uninstaller ask a running program to end
      // before they replace or remove its files: as the tray's quit does.
      exit(0);
      return 0;
    case WM_HOTKEY:
      if (auto shortcut = hotkeys_->pressed(wparam)) {
        notify([&](host::BackendSink& s) { s.on_shortcut(*shortcut, host::ShortcutState::pressed); });
      }
      return 0;
    case WM_TIMER:
      if (wparam != HotKeys::kPollTimer) break;
      for (const auto& shortcut : hotkeys_->released()) {
        notify([&](host::BackendSink& s) { s.on_shortcut(shortcut, host::ShortcutState::released); });
      }
      return 0;
    default:
      break;
  }
  return std::nullopt;
}

void Win32Backend::notify(const std::function<void(host::BackendSink&)>& call) {
  if (host::BackendSink* sink = sink_) host::run_guarded([&] { call(*sink); });
}

// ---- Windows -----------------------------------------------------------------

host::Result<NativeWindow*> Win32Backend::find(host::WindowId id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return host::fail("window not found");
  return it->second.get();
}

host::Result<host::WindowId> Win32Backend::create_window(const host::WindowOptions& options) {
  const host::WindowId id = next_window_id_++;
  auto window = NativeWindow::create(id, options, *this);
  if (!window) return host::fail(window.error());
  // In the table from now: a browser that ends before its page comes is known to it.
  NativeWindow& made = *(windows_[id] = std::move(*window));
  start_page(id, made);
  return id;
}

void Win32Backend::start_page(host::WindowId id, NativeWindow& window) {
  window.page_coming(web_views_->create(
      window.page_request(web_data_folder()),
      [this, id, generation = browser_generation_](host::Result<std::unique_ptr<WebView>> made) {
        page_made(id, generation, std::move(made));
      }));
}

void Win32Backend::page_made(host::WindowId id, uint64_t generation, host::Result<std::unique_ptr<WebView>> made) {
  auto w = find(id);
  if (!w) return;  // a web view that came goes with `made`
  if (generation != browser_generation_) return start_page(id, **w);
  if (!made) {
    (*w)->drop_page();
    // Not from inside the runtime's answer: the program may destroy the window.
    post([this, id, why = "the page could not be made: " + made.error()] {
      notify([&](host::BackendSink& s) { s.on_page_lost(id, why); });
    });
    return;
  }
  (*w)->page_arrived(std::move(*made));
}

host::Status Win32Backend::close(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->close();
}

host::Status Win32Backend::destroy(host::WindowId id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return host::fail("window not found");
  auto window = std::move(it->second);
  windows_.erase(it);
  window.reset();  // reports the window destroyed on the way
  return {};
}

host::Status Win32Backend::show(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->show();
}

host::Status Win32Backend::hide(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->hide();
}

host::Status Win32Backend::set_focus(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->set_focus();
}

host::Result<bool> Win32Backend::is_visible(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->is_visible();
}

host::Result<bool> Win32Backend::is_focused(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->is_focused();
}

host::Result<double> Win32Backend::scale_factor(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->scale_factor();
}

host::Result<host::Point> Win32Backend::inner_position(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->inner_position();
}

host::Result<host::Point> Win32Backend::outer_position(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->outer_position();
}

host::Result<host::Size> Win32Backend::inner_size(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->inner_size();
}

host::Result<host::Size> Win32Backend::outer_size(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->outer_size();
}

host::Status Win32Backend::set_position(host::WindowId id, host::Position position) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->set_position(position);
}

host::Status Win32Backend::set_size(host::WindowId id, host::Extent size) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->set_size(size);
}

host::Status Win32Backend::set_bounds(host::WindowId id, host::Position position, host::Extent size) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->set_bounds(position, size);
}

host::Status Win32Backend::start_dragging(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->start_dragging();
}

host::Status Win32Backend::start_resize_east(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->start_resize_east();
}

host::Status Win32Backend::set_ignore_cursor_events(host::WindowId id, bool ignore) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->set_ignore_cursor_events(ignore);
}

host::Result<uintptr_t> Win32Backend::native_handle(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return reinterpret_cast<uintptr_t>((*w)->hwnd());
}

void Win32Backend::post_to_page(host::WindowId id, const std::string& json) {
  auto w = find(id);
  if (!w) return;
  if (WebView* view = (*w)->web_view()) view->post(json);
}

void Win32Backend::page_ready(host::WindowId id) {
  if (auto w = find(id)) (*w)->page_ready();
}

std::filesystem::path Win32Backend::web_data_folder() const {
  KnownFolders folders;
  if (auto base = folders.local_app_data()) return *base / widen(identifier_) / L"EBWebView";
  return folders.temp() / L"pelmoran" / L"EBWebView";
}

void Win32Backend::window_moved(host::WindowId id, host::Point p) {
  notify([&](host::BackendSink& s) { s.on_window_moved(id, p); });
}

void Win32Backend::window_resized(host::WindowId id, host::Size size) {
  notify([&](host::BackendSink& s) { s.on_window_resized(id, size); });
}

void Win32Backend::window_focus(host::WindowId id, bool focused) {
  notify([&](host::BackendSink& s) { s.on_window_focus(id, focused); });
}

void Win32Backend::page_message(host::WindowId id, const std::string& text) {
  // Not from inside the web view's event: a call may destroy the window or
  // wait for a new one.
  post([this, id, text] { notify([&](host::BackendSink& s) { s.on_page_message(id, text); }); });
}

void Win32Backend::page_failed(host::WindowId id, PageFailure failure) {
  // Not from inside the web view's event: recovering closes that web view.
  post([this, id, failure, generation = browser_generation_] {
    if (generation == browser_generation_) recover_page(id, failure);
  });
}

void Win32Backend::recover_page(host::WindowId id, PageFailure failure) {
  if (failure == PageFailure::browser_gone) {
    rebuild_pages();
    return;
  }
  const char* why = failure == PageFailure::renderer_hung ? "the page's process stopped answering"
                                                          : "the page's process ended";
  notify([&](host::BackendSink& s) { s.on_page_lost(id, why); });
  if (auto w = find(id)) (*w)->reload_page();
}

void Win32Backend::rebuild_pages() {
  // Every web view reports the browser's end: the first report rebuilds them all.
  ++browser_generation_;
  std::vector<host::WindowId> lost;
  for (const auto& [id, window] : windows_) {
    // A window whose page was still on its way has lost nothing.
    if (window->web_view()) lost.push_back(id);
    window->drop_page();
  }
  web_views_->release();
  // From here a window the program builds gets a page of the new browser, and
  // it may destroy a window on hearing of its page: each is looked up again.
  for (const auto id : lost) notify([&](host::BackendSink& s) { s.on_page_lost(id, "the browser process ended"); });
  std::vector<host::WindowId> ids;
  for (const auto& [id, window] : windows_) {
    if (!window->web_view() && !window->page_pending()) ids.push_back(id);
  }
  for (const auto id : ids) {
    if (auto w = find(id)) start_page(id, **w);
  }
}

void Win32Backend::window_destroyed(host::WindowId id) {
  notify([&](host::BackendSink& s) { s.on_window_destroyed(id); });
}

void Win32Backend::window_gone(host::WindowId id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;  // destroyed by us: already out of the table
  // Still on the window's own call stack: released from the loop afterwards.
  retired_.push_back(std::move(it->second));
  windows_.erase(it);
  post([this] { retired_.clear(); });
}

// ---- Monitors ----------------------------------------------------------------

host::Result<std::vector<host::Monitor>> Win32Backend::monitors() { return all_monitors(); }

host::Result<std::optional<host::Monitor>> Win32Backend::primary_monitor() { return win32::primary_monitor(); }

host::Result<std::optional<host::Monitor>> Win32Backend::current_monitor(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return describe_monitor(MonitorFromWindow((*w)->hwnd(), MONITOR_DEFAULTTONEAREST));
}

// ---- Without pages -----------------------------------------------------------

std::optional<std::string> Win32Backend::missing_web_view() { return web_views_->unavailable(); }

void Win32Backend::notify_user(const std::string& title, const std::string& text) { show_notice(title, text); }

// ---- Facilities --------------------------------------------------------------

bool Win32Backend::claim_single_instance(const std::string& identifier) {
  identifier_ = identifier;
  instance_mutex_ = win32::claim_single_instance(dispatch_hwnd_, kDispatchClass, identifier);
  if (!instance_mutex_) return false;
  instance_identifier_ = identifier;
  return true;
}

host::Status Win32Backend::register_shortcut(const host::Shortcut& shortcut) { return hotkeys_->add(shortcut); }

host::Status Win32Backend::set_tray(const host::TrayIconSpec& spec) {
  tray_.reset();
  Tray::Handlers handlers;
  handlers.menu = [this](const std::string& item) { notify([&](host::BackendSink& s) { s.on_tray_menu(item); }); };
  handlers.icon = [this](host::TrayIconEvent e, host::MouseButton b, bool up) {
    notify([&](host::BackendSink& s) { s.on_tray_icon(e, b, up); });
  };
  auto tray = Tray::create(spec, std::move(handlers));
  if (!tray) return host::fail(tray.error());
  tray_ = std::move(*tray);
  return {};
}

host::Status Win32Backend::set_tray_menu(const std::vector<host::TrayMenuItem>& menu) {
  if (!tray_) return host::fail("there is no tray icon");
  return tray_->set_menu(menu);
}

host::Result<bool> Win32Backend::autostart_enabled(const std::string& name) { return win32::autostart_enabled(name); }

host::Status Win32Backend::set_autostart(const std::string& name, bool enabled) {
  return win32::set_autostart(name, enabled);
}

}  // namespace platform::win32
