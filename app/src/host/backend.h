#pragma once
// What each desktop backend (Win32/WebView2, GTK/WebKitGTK, the in-memory fake)
// supplies to the application framework. Every method but post() and
// is_main_thread() is called on the main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/geometry.h"
#include "host/result.h"
#include "host/window_options.h"

namespace host {

using WindowId = uint64_t;

struct Shortcut {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  char key = 0;  // 'A'..'Z'
  bool operator==(const Shortcut&) const = default;
};

enum class ShortcutState { pressed, released };

enum class TrayIconEvent { click, double_click, enter, move, leave };
enum class MouseButton { left, right, middle };

struct TrayMenuItem {
  std::string id;  // empty for a separator
  std::string label;
  bool enabled = true;
  bool separator() const { return id.empty(); }
};

struct TrayIconSpec {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = false;
};

// What the backend reports back; implemented by the application.
class BackendSink {
 public:
  virtual ~BackendSink() = default;
  virtual void on_page_message(WindowId id, const std::string& text) = 0;
  virtual void on_window_moved(WindowId id, Point outer_position) = 0;
  virtual void on_window_resized(WindowId id, Size inner_size) = 0;
  virtual void on_window_focus(WindowId id, bool focused) = 0;
  virtual void on_window_destroyed(WindowId id) = 0;
  virtual void on_shortcut(const Shortcut& shortcut, ShortcutState state) = 0;
  virtual void on_tray_menu(const std::string& item_id) = 0;
  virtual void on_tray_icon(TrayIconEvent event, MouseButton button, bool button_up) = 0;
  virtual void on_second_instance() = 0;
  // The window's page is gone (its web view's process ended or hung), for
  // the reason `why`, until the backend has loaded it again; what it last
  // drew may still show. A window destroyed here is not loaded again.
  virtual void on_page_lost(WindowId id, const std::string& why) { (void)id, (void)why; }
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Event loop.
  virtual bool is_main_thread() const = 0;
  virtual void post(std::function<void()> task) = 0;  // any thread; runs on the main thread
  virtual int run(BackendSink& sink, std::function<void()> on_ready) = 0;
  virtual void exit(int code) = 0;

  // Windows. Logical sizes and positions are converted with the scale factor
  // of the monitor the window is on.
  virtual Result<WindowId> create_window(const WindowOptions& options) = 0;
  virtual Status close(WindowId id) = 0;  // as if the user closed it
  virtual Status destroy(WindowId id) = 0;
  virtual Status show(WindowId id) = 0;
  virtual Status hide(WindowId id) = 0;
  virtual Status set_focus(WindowId id) = 0;
  virtual Result<bool> is_visible(WindowId id) = 0;
  virtual Result<bool> is_focused(WindowId id) = 0;
  virtual Result<double> scale_factor(WindowId id) = 0;
  virtual Result<Point> inner_position(WindowId id) = 0;
  virtual Result<Point> outer_position(WindowId id) = 0;
  virtual Result<Size> inner_size(WindowId id) = 0;
  virtual Result<Size> outer_size(WindowId id) = 0;
  virtual Status set_position(WindowId id, Position position) = 0;
  virtual Status set_size(WindowId id, Extent size) = 0;
  // Moves and resizes in one step, so the window never shows one without the
  // other (backends that cannot: size, then position).
  virtual Status set_bounds(WindowId id, Position position, Extent size) {
    Status sized = set_size(id, size);
    Status moved = set_position(id, position);
    return sized ? moved : sized;
  }
  virtual Status start_dragging(WindowId id) = 0;
  virtual Status start_resize_east(WindowId id) = 0;
  // While set, no mouse input reaches the window: clicks go to the window below.
  virtual Status set_ignore_cursor_events(WindowId id, bool ignore) = 0;
  // The OS handle (HWND, X window id) for the platform services.
  virtual Result<uintptr_t> native_handle(WindowId id) = 0;
  virtual void post_to_page(WindowId id, const std::string& json) = 0;
  // The window's page says it is ready: its script runs and hears the keys
  // itself. Until then a window whose options ask for it closes on Escape.
  virtual void page_ready(WindowId id) { (void)id; }
  // The answer to the page's call `call_id`. A backend that ties each answer
  // to the message that asked (a script message's reply) sends it there; the
  // others post it like any message.
  virtual void answer_page(WindowId id, double call_id, const std::string& json) {
    (void)call_id;
    post_to_page(id, json);
  }

  // Monitors.
  virtual Result<std::vector<Monitor>> monitors() = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;
  virtual Result<std::optional<Monitor>> current_monitor(WindowId id) = 0;

  // Why the pages cannot be shown, when they cannot: windows are then built
  // without their page and the rest of the program goes on. None when all is
  // well. (A page that cannot be made for one window is reported to the
  // sink's on_page_lost.)
  virtual std::optional<std::string> missing_web_view() { return std::nullopt; }
  // Tells the user something once, without waiting for an answer.
  virtual void notify_user(const std::string& title, const std::string& text) { (void)title, (void)text; }

  // Facilities.
  // False when another instance runs: it has been told, and this one must end.
  virtual bool claim_single_instance(const std::string& identifier) = 0;
  virtual Status register_shortcut(const Shortcut& shortcut) = 0;
  virtual Status set_tray(const TrayIconSpec& spec) = 0;
  virtual Status set_tray_menu(const std::vector<TrayMenuItem>& menu) = 0;
  virtual Result<bool> autostart_enabled(const std::string& name) = 0;
  virtual Status set_autostart(const std::string& name, bool enabled) = 0;
};

}  // namespace host
