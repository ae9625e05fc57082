/*
 * Implements the host's backend on the GTK main loop for X11 windows. Windows live in windows_ by
 * id. Calls from the host look them up and fail with "window not found" for an unknown id, while
 * window and page events go back through notify to the sink that run installs. run must be entered
 * for events to reach anyone: it sets the sink, queues on_ready, turns SIGTERM and SIGINT into
 * exit, and runs the loop until exit quits it. Destroyed windows wait in retired_ until a posted
 * task drops them. Shortcuts, the tray and the single-instance watch are made on their first
 * request.
 */
#include "platform/linux/gtk_backend.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>

#include "host/panic.h"
#include "platform/linux/autostart.h"
#include "platform/linux/monitors.h"

namespace platform::linux_desktop {

GtkBackend::GtkBackend()
    : main_thread_(std::this_thread::get_id()), loop_(g_main_loop_new(nullptr, FALSE), &g_main_loop_unref) {}

// The sink is cleared first, so nothing torn down below reports to it. The pointer, instance and
// shortcut watchers and the tray go before the windows do.
GtkBackend::~GtkBackend() {
  sink_ = nullptr;
  presses_.reset();
  instance_watch_.reset();
  tray_.reset();
  hotkeys_.reset();
  windows_.clear();
  retired_.clear();
}

WebWindow* GtkBackend::window(host::WindowId id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

host::Result<WebWindow*> GtkBackend::find(host::WindowId id) {
  if (WebWindow* w = window(id)) return w;
  return host::fail("window not found");
}

// Does nothing while no sink is set, which is before run starts and after it returns. The call
// goes through host::run_guarded.
void GtkBackend::notify(const std::function<void(host::BackendSink&)>& call) {
  if (host::BackendSink* sink = sink_) host::run_guarded([&] { call(*sink); });
}

// ---- Event loop ----------------------------------------------------------------

bool GtkBackend::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

// Queued on tasks_. destroy and page_process_ended use this to act after the current signal has
// returned.
void GtkBackend::post(std::function<void()> task) { tasks_.push(std::move(task)); }

int GtkBackend::run(host::BackendSink& sink, std::function<void()> on_ready) {
  sink_ = &sink;
  // Posted before the loop starts, so on_ready runs from inside the loop.
  post(std::move(on_ready));
  // Ended from a terminal or by the session: as the tray's quit would.
  SourceId term(g_unix_signal_add(SIGTERM, &GtkBackend::on_terminate, this));
  SourceId interrupt(g_unix_signal_add(SIGINT, &GtkBackend::on_terminate, this));
  // If exit was called before run, the program has already asked to end, so the loop is not
  // started.
  if (!exiting_) g_main_loop_run(loop_.get());
  // The two SourceIds remove both signal watches when run returns.
  sink_ = nullptr;
  return exit_code_;
}

int GtkBackend::on_terminate(void* self) {
  static_cast<GtkBackend*>(self)->exit(0);
  // The watch stays installed until run's SourceId removes it. A repeated signal reaches exit,
  // which ignores it.
  return G_SOURCE_CONTINUE;
}

void GtkBackend::exit(int code) {
  // Only the first call counts, and its code is the one that run returns.
  if (exiting_) return;
  exiting_ = true;
  exit_code_ = code;
  g_main_loop_quit(loop_.get());
}

// ---- Windows -------------------------------------------------------------------

std::filesystem::path GtkBackend::data_dir() const {
  const char* base = g_get_user_data_dir();
  if (base && *base) return std::filesystem::path(base) / identifier_;
  // Without a user data folder, a fixed name inside the temporary folder is used.
  return std::filesystem::path(g_get_tmp_dir()) / "pelmoran";
}

PageContext& GtkBackend::page_context() {
  // The context is made once, on first use, with folders named by identifier_ as it stands at that
  // moment.
  if (!context_) {
    context_ = std::make_unique<PageContext>(data_dir() / "webkit",
                                             std::filesystem::path(g_get_user_cache_dir()) / identifier_ / "webkit");
  }
  return *context_;
}

host::Result<host::WindowId> GtkBackend::create_window(const host::WindowOptions& options) {
  const host::WindowId id = next_window_id_++;
  // Every page shares the web process of the windows already there.
  WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second->web_view();
  windows_[id] = WebWindow::create(id, options, page_context(), related, *this);
  // The pointer-press watch opens with the first window and stays until the backend goes.
  if (!presses_) presses_ = PointerPresses::open([this](host::Point root) { pointer_pressed(root); });
  return id;
}

// A press outside the focused window takes its activation, as on Windows; a
// press back inside it, while X kept its keyboard, gives the activation back.
void GtkBackend::pointer_pressed(host::Point root) {
  for (const auto& [id, w] : windows_) {
    if (!w->is_visible() || !w->is_focused()) continue;
    const host::Point at = w->outer_position();
    const host::Size size = w->outer_size();
    const bool inside = root.x >= at.x && root.y >= at.y && root.x < at.x + static_cast<int64_t>(size.width) &&
                        root.y < at.y + static_cast<int64_t>(size.height);
    const bool let_go = let_go_.contains(id);
    // Skips a window whose state already matches the press: a press inside it while it is not let
    // go, or a press outside it while it already is. A window at (100, 100) sized 400 × 300 and
    // pressed at (50, 50) is let go and told it lost focus; a later press at (200, 200) takes the
    // focus back.
    if (inside == !let_go) continue;
    if (inside) {
      let_go_.erase(id);
    } else {
      let_go_.insert(id);
    }
    const host::WindowId window_id = id;
    notify([&](host::BackendSink& s) { s.on_window_focus(window_id, inside); });
  }
}

host::Status GtkBackend::close(host::WindowId id) { return destroy(id); }

host::Status GtkBackend::destroy(host::WindowId id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return host::fail("window not found");
  // The window leaves windows_ before the sink hears of it, so lookups during on_window_destroyed
  // no longer find it.
  auto window = std::move(it->second);
  windows_.erase(it);
  let_go_.erase(id);
  window->retire();
  notify([&](host::BackendSink& s) { s.on_window_destroyed(id); });
  // The call may come from the window's own page message (or another of its
  // signals): its widgets go once that has returned.
  retired_.push_back(std::move(window));
  // retired_ keeps the window alive until the posted task clears it.
  post([this] { retired_.clear(); });
  return {};
}

host::Status GtkBackend::show(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  (*w)->show();
  return {};
}

host::Status GtkBackend::hide(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  (*w)->hide();
  return {};
}

host::Status GtkBackend::set_focus(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  (*w)->set_focus();
  return {};
}

host::Result<bool> GtkBackend::is_visible(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->is_visible();
}

host::Result<bool> GtkBackend::is_focused(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->is_focused();
}

host::Result<double> GtkBackend::scale_factor(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->scale_factor();
}

host::Result<host::Point> GtkBackend::inner_position(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->inner_position();
}

host::Result<host::Point> GtkBackend::outer_position(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->outer_position();
}

host::Result<host::Size> GtkBackend::inner_size(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->inner_size();
}

host::Result<host::Size> GtkBackend::outer_size(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->outer_size();
}

host::Status GtkBackend::set_position(host::WindowId id, host::Position position) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  (*w)->set_position(position);
  return {};
}

host::Status GtkBackend::set_size(host::WindowId id, host::Extent size) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  (*w)->set_size(size);
  return {};
}

host::Status GtkBackend::start_dragging(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->start_dragging();
}

host::Status GtkBackend::start_resize_east(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->start_resize_east();
}

host::Status GtkBackend::set_ignore_cursor_events(host::WindowId id, bool ignore) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  return (*w)->set_ignore_cursor_events(ignore);
}

host::Result<uintptr_t> GtkBackend::native_handle(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  const unsigned long xid = (*w)->xid();
  // A window without an X window (xid 0) has no handle to give.
  if (xid == 0) return host::fail("the window has no X window");
  return static_cast<uintptr_t>(xid);
}

void GtkBackend::post_to_page(host::WindowId id, const std::string& json) {
  // A message for an unknown id is dropped without a word, as it is in answer_page and page_ready.
  if (WebWindow* w = window(id)) w->post(json);
}

void GtkBackend::answer_page(host::WindowId id, double call_id, const std::string& json) {
  if (WebWindow* w = window(id)) w->answer(call_id, json);
}

void GtkBackend::page_ready(host::WindowId id) {
  if (WebWindow* w = window(id)) w->page_says_ready();
}

void GtkBackend::window_moved(host::WindowId id, host::Point p) {
  notify([&](host::BackendSink& s) { s.on_window_moved(id, p); });
}

void GtkBackend::window_resized(host::WindowId id, host::Size size) {
  notify([&](host::BackendSink& s) { s.on_window_resized(id, size); });
}

void GtkBackend::window_focus(host::WindowId id, bool focused) {
  // A real focus change ends any let-go state, so the next press is judged from the new state.
  let_go_.erase(id);
  notify([&](host::BackendSink& s) { s.on_window_focus(id, focused); });
}

// Goes through close, which destroys the window; the status it returns is dropped.
void GtkBackend::window_close_requested(host::WindowId id) { (void)close(id); }

void GtkBackend::page_process_ended(host::WindowId id, const std::string& why, bool reload) {
  // Not from inside the web view's signal: the program may destroy the window.
  post([this, id, why, reload] {
    notify([&](host::BackendSink& s) { s.on_page_lost(id, why); });
    // The window is looked up again because the sink may have destroyed it in on_page_lost.
    if (WebWindow* w = window(id); w && reload) w->reload();
  });
}

void GtkBackend::page_message(host::WindowId id, const std::string& text) {
  notify([&](host::BackendSink& s) { s.on_page_message(id, text); });
}

// ---- Monitors ------------------------------------------------------------------

host::Result<std::vector<host::Monitor>> GtkBackend::monitors() { return all_monitors(gdk_display_get_default()); }

host::Result<std::optional<host::Monitor>> GtkBackend::primary_monitor() {
  return linux_desktop::primary_monitor(gdk_display_get_default());
}

host::Result<std::optional<host::Monitor>> GtkBackend::current_monitor(host::WindowId id) {
  auto w = find(id);
  if (!w) return host::fail(w.error());
  // The monitor under the window's centre, also for a hidden window.
  const host::Point at = (*w)->outer_position();
  const host::Size size = (*w)->outer_size();
  const double s = (*w)->scale_factor();
  // The window's centre is divided by the scale factor: a window at (1920, 0) sized 800 × 600 with
  // scale 2 gives (1160, 150).
  return monitor_at(gdk_display_get_default(), static_cast<int>((at.x + size.width / 2.0) / s),
                    static_cast<int>((at.y + size.height / 2.0) / s));
}

// ---- Facilities ----------------------------------------------------------------

// A message box of its own that nothing waits for: it goes when answered.
void GtkBackend::notify_user(const std::string& title, const std::string& text) {
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GtkDialogFlags{}, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // Any response destroys the dialog. It has no parent and stays above other windows.
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

bool GtkBackend::claim_single_instance(const std::string& identifier) {
  // Once the instance is held, a repeated claim for the same identifier succeeds at once.
  if (instance_ && identifier == identifier_) return true;  // already ours
  // The identifier is kept even when the claim fails, and it names the data, cache, tray and
  // autostart paths.
  identifier_ = identifier;
  // Better a second instance than none at all.
  auto cannot_tell = [](const std::string& why) {
    std::fprintf(stderr, "pelmoran: cannot check for a running instance: %s\n", why.c_str());
    return true;
  };
  auto dir = SingleInstance::runtime_dir(identifier);
  if (!dir) return cannot_tell(dir.error());
  auto claim = SingleInstance::claim(*dir, identifier);
  if (!claim) return cannot_tell(claim.error());
  // No error but no claim means that another instance holds it.
  if (!*claim) return false;
  instance_ = std::move(*claim);
  // Each readable event on the listening descriptor is handled as a knock by on_knock.
  instance_watch_ = SourceId(g_unix_fd_add(instance_->listen_fd(), G_IO_IN, &GtkBackend::on_knock, this));
  return true;
}

int GtkBackend::on_knock(int, GIOCondition, void* self) {
  auto* backend = static_cast<GtkBackend*>(self);
  host::run_guarded([&] {
    // Only a knock that accept_knock accepts reaches the sink, and the watch stays installed
    // either way.
    if (backend->instance_->accept_knock()) backend->notify([](host::BackendSink& s) { s.on_second_instance(); });
  });
  return G_SOURCE_CONTINUE;
}

host::Status GtkBackend::register_shortcut(const host::Shortcut& shortcut) {
  if (!hotkeys_) {
    // HotKeys is made on the first shortcut and shared by all later ones; its callback forwards
    // each shortcut and state to the sink.
    hotkeys_ =
        std::make_unique<HotKeys>(gdk_display_get_default(), [this](const host::Shortcut& s, host::ShortcutState st) {
          notify([&](host::BackendSink& sink) { sink.on_shortcut(s, st); });
        });
  }
  return hotkeys_->add(shortcut);
}

host::Status GtkBackend::set_tray(const host::TrayIconSpec& spec) {
  // The old icon goes before the new one is made, so a failure leaves no tray at all.
  tray_.reset();
  // The icon's id joins identifier_ and spec.id with a dot, and its files go under the user cache
  // folder.
  auto tray = Tray::create(
      identifier_ + "." + spec.id, spec, std::filesystem::path(g_get_user_cache_dir()) / identifier_ / "tray",
      [this](const std::string& item) { notify([&](host::BackendSink& s) { s.on_tray_menu(item); }); });
  if (!tray) return host::fail(tray.error());
  tray_ = std::move(*tray);
  return {};
}

host::Status GtkBackend::set_tray_menu(const std::vector<host::TrayMenuItem>& menu) {
  if (!tray_) return host::fail("there is no tray icon");
  return tray_->set_menu(menu);
}

std::filesystem::path GtkBackend::autostart_entry() const {
  // One .desktop file in the user's autostart folder, named after identifier_.
  return std::filesystem::path(g_get_user_config_dir()) / "autostart" / (identifier_ + ".desktop");
}

// The name argument is not used; only the entry file is checked.
host::Result<bool> GtkBackend::autostart_enabled(const std::string&) {
  return linux_desktop::autostart_enabled(autostart_entry());
}

host::Status GtkBackend::set_autostart(const std::string& name, bool enabled) {
  auto executable = current_executable();
  // Fails when the running program's own path cannot be found.
  if (!executable) return host::fail(executable.error());
  return linux_desktop::set_autostart(autostart_entry(), name, *executable, enabled);
}

}  // namespace platform::linux_desktop
