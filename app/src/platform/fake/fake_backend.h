#pragma once
// An in-memory desktop: monitors, windows, facilities. Every call is recorded
// and any operation can be made to fail. The thread that constructs it is the
// main thread; posted tasks run when the loop (run) or a test (pump) drains them.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/backend.h"

namespace platform::fake {

struct FakeWindow {
  host::WindowOptions options;
  host::Point position;  // outer, physical
  host::Size size;       // outer = inner, physical (the fake has no frames)
  bool visible = false;
  bool focused = false;
  bool ignore_cursor = false;
  uintptr_t handle = 0;
  std::vector<std::string> to_page;  // messages posted to the page
  std::vector<double> answered;      // the call of each answer among them
};

class FakeBackend final : public host::Backend {
 public:
  FakeBackend();

  // ---- test controls (main thread unless noted) ----
  std::vector<host::Monitor> monitor_list{{"Fake 1", {0, 0}, {1920, 1080}, 1.0}};
  std::optional<size_t> primary_index = 0;
  // Operation name ("create_window", "show", "outer_size", "register_shortcut", ...) -> error text.
  std::map<std::string, std::string> failures;
  std::set<char> taken_keys;  // shortcut keys another program holds
  bool exit_when_idle = false;
  bool other_instance_running = false;
  // A desktop that gives the keyboard focus with a later event (X11): a
  // set_focus that succeeds leaves the window unfocused for now.
  bool focus_arrives_later = false;

  std::vector<std::string> calls;  // "op label" in call order
  std::map<host::WindowId, FakeWindow> windows;
  std::vector<host::Shortcut> shortcuts;
  std::optional<host::TrayIconSpec> tray;
  std::map<std::string, bool> autostart;
  std::optional<int> exit_code;
  std::function<void(const host::WindowOptions&)> on_create;
  std::optional<std::string> web_view_missing;  // reported by missing_web_view()
  std::vector<std::string> notices;             // "title: text" of notify_user  // called before each window is made

  FakeWindow* window(const std::string& label);
  FakeWindow* window_by_handle(uintptr_t handle);
  // Runs the tasks posted so far (and those they post); returns how many ran.
  size_t pump();
  // Posts a page message as if the page of `label` sent it, then pumps.
  void page_sends(const std::string& label, const std::string& text);
  // Reports the page of `label` lost, as a web view whose process ended does.
  void page_lost(const std::string& label, const std::string& why = "the web process crashed");
  host::BackendSink* sink() { return sink_; }
  void attach(host::BackendSink& sink) { sink_ = &sink; }

  // ---- host::Backend ----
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
  void answer_page(host::WindowId id, double call_id, const std::string& json) override;

  host::Result<std::vector<host::Monitor>> monitors() override;
  host::Result<std::optional<host::Monitor>> primary_monitor() override;
  host::Result<std::optional<host::Monitor>> current_monitor(host::WindowId id) override;

  std::optional<std::string> missing_web_view() override { return web_view_missing; }
  void notify_user(const std::string& title, const std::string& text) override { notices.push_back(title + ": " + text); }
  bool claim_single_instance(const std::string& identifier) override;
  host::Status register_shortcut(const host::Shortcut& shortcut) override;
  host::Status set_tray(const host::TrayIconSpec& spec) override;
  host::Status set_tray_menu(const std::vector<host::TrayMenuItem>& menu) override;
  host::Result<bool> autostart_enabled(const std::string& name) override;
  host::Status set_autostart(const std::string& name, bool enabled) override;

  // The monitor holding a physical point (the primary one when none does).
  std::optional<host::Monitor> monitor_at(host::Point p) const;

 private:
  std::optional<std::string> failure(const std::string& op, host::WindowId id);
  FakeWindow* find(host::WindowId id);
  double scale_of(const FakeWindow& w) const;

  std::thread::id main_thread_;
  host::BackendSink* sink_ = nullptr;
  host::WindowId next_id_ = 1;
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<std::function<void()>> queue_;
  bool exiting_ = false;
};

}  // namespace platform::fake
