#pragma once
// The Win32 desktop backend. The thread that constructs it is the main
// thread: a single-threaded COM apartment that owns the windows and runs the
// message loop.
//
// The identifier handed to claim_single_instance also names the folder of the
// pages' stored data (the local application-data folder joined with it, then
// "EBWebView"); until then it is "pelmoran".
#include <windows.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/backend.h"
#include "platform/win32/com.h"
#include "platform/win32/handle.h"
#include "platform/win32/hidden_window.h"
#include "platform/win32/hotkeys.h"
#include "platform/win32/native_window.h"
#include "platform/win32/task_queue.h"
#include "platform/win32/tray.h"
#include "platform/win32/web_view_host.h"

namespace platform::win32 {

class Win32Backend final : public host::Backend, private WindowEvents {
 public:
  // The class of the message-only window that runs posted tasks and hears
  // from later starts, hot keys and timers.
  static constexpr wchar_t kDispatchClass[] = L"Pelmoran.Dispatch";

  // web_views: what puts the pages into the windows.
  explicit Win32Backend(std::unique_ptr<WebViewFactory> web_views);
  ~Win32Backend() override;
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  bool is_main_thread() const override;
  void post(std::function<void()> task) override;
  int run(host::BackendSink& sink, std::function<void()> on_ready) override;
  void exit(int code) override;

  host::Result<host::WindowId> create_window(const host::WindowOptions& options) override;
  host::Status close(host::WindowId id) override;
  host::Status destroy(host::WindowId id) override;
  host::Status show(host::WindowId id) override;
  host::Status hide(host::WindowId id) override;
  host::Status set_focus(host::WindowId id) override;
  host::Result<bool> is_visible(host::WindowId id) override;
  host::Result<bool> is_focused(host::WindowId id) override;
  host::Result<double> scale_factor(host::WindowId id) override;
  host::Result<host::Point> inner_position(host::WindowId id) override;
  host::Result<host::Point> outer_position(host::WindowId id) override;
  host::Result<host::Size> inner_size(host::WindowId id) override;
  host::Result<host::Size> outer_size(host::WindowId id) override;
  host::Status set_position(host::WindowId id, host::Position position) override;
  host::Status set_size(host::WindowId id, host::Extent size) override;
  host::Status set_bounds(host::WindowId id, host::Position position, host::Extent size) override;
  host::Status start_dragging(host::WindowId id) override;
  host::Status start_resize_east(host::WindowId id) override;
  host::Status set_ignore_cursor_events(host::WindowId id, bool ignore) override;
  host::Result<uintptr_t> native_handle(host::WindowId id) override;
  void post_to_page(host::WindowId id, const std::string& json) override;
  void page_ready(host::WindowId id) override;

  host::Result<std::vector<host::Monitor>> monitors() override;
  host::Result<std::optional<host::Monitor>> primary_monitor() override;
  host::Result<std::optional<host::Monitor>> current_monitor(host::WindowId id) override;

  // Known once a window has been built: the web views are sought for the first one.
  std::optional<std::string> missing_web_view() override;
  void notify_user(const std::string& title, const std::string& text) override;

  bool claim_single_instance(const std::string& identifier) override;
  host::Status register_shortcut(const host::Shortcut& shortcut) override;
  host::Status set_tray(const host::TrayIconSpec& spec) override;
  host::Status set_tray_menu(const std::vector<host::TrayMenuItem>& menu) override;
  host::Result<bool> autostart_enabled(const std::string& name) override;
  host::Status set_autostart(const std::string& name, bool enabled) override;

 private:
  // WindowEvents
  void window_moved(host::WindowId id, host::Point outer_position) override;
  void window_resized(host::WindowId id, host::Size inner_size) override;
  void window_focus(host::WindowId id, bool focused) override;
  void page_message(host::WindowId id, const std::string& text) override;
  void page_failed(host::WindowId id, PageFailure failure) override;
  void window_destroyed(host::WindowId id) override;
  void window_gone(host::WindowId id) override;

  host::Result<NativeWindow*> find(host::WindowId id);
  // Starts making the window's web view, for the browser of now.
  void start_page(host::WindowId id, NativeWindow& window);
  void page_made(host::WindowId id, uint64_t generation, host::Result<std::unique_ptr<WebView>> made);
  // A renderer that failed: its page is loaded again. A browser that ended:
  // every window gets a new web view of a new browser.
  void recover_page(host::WindowId id, PageFailure failure);
  void rebuild_pages();
  std::filesystem::path web_data_folder() const;
  std::optional<LRESULT> on_dispatch_message(UINT message, WPARAM wparam, LPARAM lparam);
  // Calls the sink when the loop runs; a fault in it is reported as a panic
  // and does not cross the system's frames.
  void notify(const std::function<void(host::BackendSink&)>& call);

  ComApartment com_{COINIT_APARTMENTTHREADED};
  const DWORD main_thread_;
  host::BackendSink* sink_ = nullptr;
  std::unique_ptr<HiddenWindow> dispatch_;
  HWND dispatch_hwnd_ = nullptr;  // read by post() from any thread
  TaskQueue tasks_;
  std::unique_ptr<WebViewFactory> web_views_;  // before the windows: outlives their web views
  std::string identifier_ = "pelmoran";
  std::map<host::WindowId, std::unique_ptr<NativeWindow>> windows_;
  std::vector<std::unique_ptr<NativeWindow>> retired_;  // gone, released by a posted task
  // Counts the browsers that ended: a failure of an older one is stale, and a
  // web view made for one is closed and made again.
  uint64_t browser_generation_ = 0;
  host::WindowId next_window_id_ = 1;
  std::unique_ptr<HotKeys> hotkeys_;
  std::unique_ptr<Tray> tray_;
  Handle instance_mutex_;
  std::string instance_identifier_;
};

}  // namespace platform::win32
