#pragma once
// The application framework: windows by label, main-thread dispatch,
// application-wide events, page calls handed to the command handler, and the
// facilities (tray, shortcuts, single instance, start at login) of the backend.
#include <any>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "host/backend.h"
#include "host/invocation.h"
#include "host/json.h"
#include "host/result.h"
#include "host/runtime.h"
#include "host/window_options.h"

namespace platform {
struct Platform;
}

namespace host {

class App;

// A window known by its label. Operations may be called from any thread: off
// the main thread they are carried out there and their outcome waited for.
class Window {
 public:
  Window(App& app, std::string label, WindowId id) : app_(&app), label_(std::move(label)), id_(id) {}
  const std::string& label() const { return label_; }
  WindowId id() const { return id_; }

  Status show() const;
  Status hide() const;
  Status close() const;
  Status destroy() const;
  Status set_focus() const;
  Result<bool> is_visible() const;
  Result<bool> is_focused() const;
  Result<double> scale_factor() const;
  Result<Point> inner_position() const;
  Result<Point> outer_position() const;
  Result<Size> inner_size() const;
  Result<Size> outer_size() const;
  Status set_position(Position position) const;
  Status set_size(Extent size) const;
  Status set_bounds(Position position, Extent size) const;
  Status set_ignore_cursor_events(bool ignore) const;
  // These two are answered off the main thread from what the framework last
  // saw there (it looks again whenever the window moves or changes size), so
  // a watcher can read them without waking the main thread.
  Result<uintptr_t> native_handle() const;
  Result<std::vector<Monitor>> available_monitors() const;
  Result<std::optional<Monitor>> primary_monitor() const;
  Result<std::optional<Monitor>> current_monitor() const;

 private:
  App* app_;
  std::string label_;
  WindowId id_;
};

struct AppConfig {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::vector<WindowOptions> windows;  // created when the loop is ready, before setup
};

// Handles one page call of a program command; false declines it.
using CommandHandler = std::function<bool(Invocation&)>;
using SetupHook = std::function<Status(App&)>;

class App final : public BackendSink {
 public:
  App(AppConfig config, Backend& backend, platform::Platform& platform, TaskRunner& runner);
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppConfig& config() const { return config_; }
  Backend& backend() { return backend_; }
  platform::Platform& platform() { return platform_; }
  TaskRunner& runner() { return runner_; }

  // Managed state: one object per type, kept for the life of the app.
  template <class T>
  void manage(std::shared_ptr<T> state) {
    managed_[typeid(T).name()] = std::move(state);
  }
  template <class T>
  T& state() {
    return *std::any_cast<std::shared_ptr<T>>(managed_.at(typeid(T).name()));
  }

  void set_command_handler(CommandHandler handler) { commands_ = std::move(handler); }
  void set_setup(SetupHook setup) { setup_ = std::move(setup); }
  void on_shortcut_event(std::function<void(const Shortcut&, ShortcutState)> f) { shortcut_cb_ = std::move(f); }
  void on_tray_menu_event(std::function<void(const std::string&)> f) { tray_menu_cb_ = std::move(f); }
  void on_tray_icon_event(std::function<void(TrayIconEvent, MouseButton, bool)> f) { tray_icon_cb_ = std::move(f); }
  void on_second_instance_event(std::function<void()> f) { second_instance_cb_ = std::move(f); }
  // The label of a window whose page was lost, and why (see BackendSink::on_page_lost).
  void on_page_lost_event(std::function<void(const std::string& label, const std::string& why)> f) {
    page_lost_cb_ = std::move(f);
  }

  // Runs the event loop: creates the configured windows, runs setup, then
  // serves until exit(). A setup error, or a setup that throws, is fatal.
  int run();
  void exit(int code);

  // Starts a long-lived background thread (detached; an escaping exception is
  // reported as a panic). A thread that cannot start is a panic of the caller
  // ("failed to spawn thread"). Tests replace the starter to drive cycles themselves.
  using ThreadStarter = std::function<void(std::function<void()>)>;
  void set_thread_starter(ThreadStarter starter) { thread_starter_ = std::move(starter); }
  void spawn_thread(std::function<void()> body);

  // Main-thread dispatch from any thread.
  void post(std::function<void()> task) { backend_.post(std::move(task)); }
  template <class F>
  auto on_main(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (backend_.is_main_thread()) return f();
    auto done = std::make_shared<std::promise<R>>();
    auto result = done->get_future();
    backend_.post([done, fn = std::forward<F>(f)]() mutable {
      if constexpr (std::is_void_v<R>) {
        fn();
        done->set_value();
      } else {
        done->set_value(fn());
      }
    });
    return result.get();
  }

  // Windows by label.
  std::optional<Window> get_window(const std::string& label);
  std::vector<Window> windows();
  Result<Window> create_window(const WindowOptions& options);
  // The window of options.label: the one that exists, else the one being
  // built (waited for, off the main thread), else a new one.
  Result<Window> ensure_window(const WindowOptions& options);

  // The tray icon (one per id; the backends show one).
  Status create_tray(const TrayIconSpec& spec);
  bool has_tray(const std::string& id);
  Status set_tray_menu(const std::string& id, const std::vector<TrayMenuItem>& menu);

  // Application-wide events, to every page.
  void emit(const std::string& event, const Json& payload);
  void emit_to(const std::string& label, const std::string& event, const Json& payload);

  // BackendSink
  void on_page_message(WindowId id, const std::string& text) override;
  void on_window_moved(WindowId id, Point outer_position) override;
  void on_window_resized(WindowId id, Size inner_size) override;
  void on_window_focus(WindowId id, bool focused) override;
  void on_window_destroyed(WindowId id) override;
  void on_shortcut(const Shortcut& shortcut, ShortcutState state) override;
  void on_tray_menu(const std::string& item_id) override;
  void on_tray_icon(TrayIconEvent event, MouseButton button, bool button_up) override;
  void on_second_instance() override;
  void on_page_lost(WindowId id, const std::string& why) override;

 private:
  friend class Window;
  // What any thread may read of a window without asking the main thread.
  struct Known {
    std::optional<uintptr_t> native;
    std::optional<double> scale;
  };
  Result<Window> build_window(const WindowOptions& options);  // main thread
  void look_again(WindowId id);  // main thread
  Known known(WindowId id);

  std::optional<std::string> label_of(WindowId id);
  void send(WindowId id, const Json& message);
  void send_answer(WindowId id, double call_id, const Json& message);
  void handle_host_call(WindowId id, const std::string& cmd, const Json& args, Responder responder);

  AppConfig config_;
  Backend& backend_;
  platform::Platform& platform_;
  TaskRunner& runner_;
  std::map<std::string, std::any> managed_;
  CommandHandler commands_;
  SetupHook setup_;
  std::function<void(const Shortcut&, ShortcutState)> shortcut_cb_;
  std::function<void(const std::string&)> tray_menu_cb_;
  std::function<void(TrayIconEvent, MouseButton, bool)> tray_icon_cb_;
  std::function<void()> second_instance_cb_;
  std::function<void(const std::string&, const std::string&)> page_lost_cb_;
  ThreadStarter thread_starter_;

  std::mutex tray_mutex_;
  std::vector<std::string> trays_;

  std::mutex windows_mutex_;
  std::map<std::string, WindowId> windows_;  // label -> id
  std::map<WindowId, Known> known_;
  std::set<std::string> creating_;           // labels whose window is being built
  // Main thread: callers waiting for the build of a label under way.
  std::map<std::string, std::vector<std::function<void(const Result<Window>&)>>> joiners_;
};

}  // namespace host
