#pragma once
// The desktop backend on GTK 3, WebKitGTK and X11. The thread that
// constructs it (after gtk_init) is the main thread: it owns the windows and
// runs the GLib main loop.
//
// The identifier handed to claim_single_instance also names the folders of
// the pages' stored data (under the user's data folder) and the autostart
// entry; until then it is "pelmoran".
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/backend.h"
#include "platform/linux/gobject.h"
#include "platform/linux/hotkeys.h"
#include "platform/linux/main_queue.h"
#include "platform/linux/pointer_presses.h"
#include "platform/linux/single_instance.h"
#include "platform/linux/tray.h"
#include "platform/linux/web_context.h"
#include "platform/linux/web_window.h"

namespace platform::linux_desktop {

class GtkBackend final : public host::Backend, private WindowEvents {
 public:
  GtkBackend();
  ~GtkBackend() override;
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  // For the layer's own tests: the window behind an id, the tray, and a
  // sink that hears the backend without its loop running.
  WebWindow* window(host::WindowId id);
  Tray* tray() const { return tray_.get(); }
  void attach(host::BackendSink& sink) { sink_ = &sink; }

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
  host::Status start_dragging(host::WindowId id) override;
  host::Status start_resize_east(host::WindowId id) override;
  host::Status set_ignore_cursor_events(host::WindowId id, bool ignore) override;
  host::Result<uintptr_t> native_handle(host::WindowId id) override;
  void post_to_page(host::WindowId id, const std::string& json) override;
  void answer_page(host::WindowId id, double call_id, const std::string& json) override;
  void page_ready(host::WindowId id) override;

  host::Result<std::vector<host::Monitor>> monitors() override;
  host::Result<std::optional<host::Monitor>> primary_monitor() override;
  host::Result<std::optional<host::Monitor>> current_monitor(host::WindowId id) override;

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
  void window_close_requested(host::WindowId id) override;
  void page_message(host::WindowId id, const std::string& text) override;
  void page_process_ended(host::WindowId id, const std::string& why, bool reload) override;

  host::Result<WebWindow*> find(host::WindowId id);
  // Calls the sink while the loop runs; a fault in it is reported as a panic
  // and does not cross GTK's frames.
  void notify(const std::function<void(host::BackendSink&)>& call);
  PageContext& page_context();
  std::filesystem::path data_dir() const;
  std::filesystem::path autostart_entry() const;
  static int on_knock(int fd, GIOCondition condition, void* self);
  void pointer_pressed(host::Point root);
  static int on_terminate(void* self);

  const std::thread::id main_thread_;
  host::BackendSink* sink_ = nullptr;
  MainQueue tasks_;
  std::unique_ptr<GMainLoop, void (*)(GMainLoop*)> loop_;
  bool exiting_ = false;
  int exit_code_ = 0;
  std::string identifier_ = "pelmoran";
  std::unique_ptr<PageContext> context_;
  std::map<host::WindowId, std::unique_ptr<WebWindow>> windows_;
  std::vector<std::unique_ptr<WebWindow>> retired_;  // destroyed, released by a posted task
  host::WindowId next_window_id_ = 1;
  std::unique_ptr<HotKeys> hotkeys_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<SingleInstance> instance_;
  SourceId instance_watch_;
  // Presses anywhere on the screen, and the focused windows told that a press
  // elsewhere took their activation (X still gives them the keyboard).
  std::unique_ptr<PointerPresses> presses_;
  std::set<host::WindowId> let_go_;
};

}  // namespace platform::linux_desktop
