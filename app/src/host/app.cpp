/*
 * Hosts the application: a registry of windows by label, with each window's native handle and
 * scale cached for other threads, the tray icons, and the routing of page messages. Window methods
 * and most App calls run backend work on the main thread through on_main. A window build reserves
 * its label first, so a request for the same label made while the web view starts joins that build
 * instead of repeating it. A page message is parsed, then either served here as a host call on the
 * sender's own window, or handed to the command handler; every path answers the call through its
 * Responder. Backend notifications refresh the cache, forward window events to the page and run
 * the registered callbacks under run_guarded.
 */
#include "host/app.h"

#include <cmath>
#include <system_error>
#include <thread>

#include "host/json_writer.h"
#include "host/page_protocol.h"
#include "host/panic.h"

namespace host {

// ---- Window ---------------------------------------------------------------

#define ON_MAIN(expr) app_->on_main([&, id = id_] { return app_->backend().expr; })

// Each wrapper hops to the main thread with on_main and calls the backend with this window's id,
// which is captured by value.
Status Window::show() const { return ON_MAIN(show(id)); }
Status Window::hide() const { return ON_MAIN(hide(id)); }
Status Window::close() const { return ON_MAIN(close(id)); }
Status Window::destroy() const { return ON_MAIN(destroy(id)); }
Status Window::set_focus() const { return ON_MAIN(set_focus(id)); }
Result<bool> Window::is_visible() const { return ON_MAIN(is_visible(id)); }
Result<bool> Window::is_focused() const { return ON_MAIN(is_focused(id)); }
// Off the main thread, the scale cached by look_again is returned without a hop. On the main
// thread, or when nothing is cached, the backend is asked.
Result<double> Window::scale_factor() const {
  if (!app_->backend().is_main_thread()) {
    if (auto scale = app_->known(id_).scale) return *scale;
  }
  return ON_MAIN(scale_factor(id));
}
Result<Point> Window::inner_position() const { return ON_MAIN(inner_position(id)); }
Result<Point> Window::outer_position() const { return ON_MAIN(outer_position(id)); }
Result<Size> Window::inner_size() const { return ON_MAIN(inner_size(id)); }
Result<Size> Window::outer_size() const { return ON_MAIN(outer_size(id)); }
Status Window::set_position(Position p) const { return ON_MAIN(set_position(id, p)); }
Status Window::set_size(Extent s) const { return ON_MAIN(set_size(id, s)); }
Status Window::set_bounds(Position p, Extent s) const { return ON_MAIN(set_bounds(id, p, s)); }
Status Window::set_ignore_cursor_events(bool ignore) const { return ON_MAIN(set_ignore_cursor_events(id, ignore)); }
// Same rule as scale_factor: a cached native handle serves other threads, and otherwise the
// backend is asked on the main thread.
Result<uintptr_t> Window::native_handle() const {
  if (!app_->backend().is_main_thread()) {
    if (auto native = app_->known(id_).native) return *native;
  }
  return ON_MAIN(native_handle(id));
}
// The monitor lists ignore the window id; only current_monitor uses it.
Result<std::vector<Monitor>> Window::available_monitors() const { return ON_MAIN(monitors()); }
Result<std::optional<Monitor>> Window::primary_monitor() const { return ON_MAIN(primary_monitor()); }
Result<std::optional<Monitor>> Window::current_monitor() const { return ON_MAIN(current_monitor(id)); }

#undef ON_MAIN

// ---- App ------------------------------------------------------------------

App::App(AppConfig config, Backend& backend, platform::Platform& platform, TaskRunner& runner)
    : config_(std::move(config)), backend_(backend), platform_(platform), runner_(runner) {}

App::~App() = default;

// Gives the backend a start routine to run once its loop is ready. The routine builds every
// configured window in order, then runs the setup hook. Any failure exits the loop with code 1.
// The return value is whatever the backend's loop returns.
int App::run() {
  return backend_.run(*this, [this] {
    for (const auto& options : config_.windows) {
      auto created = create_window(options);
      if (!created) {
        run_guarded([&] { panic("error while running " + config_.product_name + ": " + created.error()); });
        // A failed window stops the start, so the windows after it are never built.
        backend_.exit(1);
        return;
      }
    }
    // Without a setup hook, the start is complete once the windows exist.
    if (!setup_) return;
    // A setup that throws (a thread that cannot start) has left the program
    // half built: no tray, maybe no window, and the single-instance claim
    // held. Such a start ends like a setup error.
    Status setup;
    // run_guarded returns a panic only when setup_ threw. That start ends at once with code 1.
    if (run_guarded([&] { setup = setup_(*this); })) {
      backend_.exit(1);
      return;
    }
    // A setup that returned an error raises a contained panic with its text, then exits with code
    // 1.
    if (!setup) {
      run_guarded([&] {
        panic("Failed to setup app: error encountered during setup hook: " + setup.error());
      });
      backend_.exit(1);
    }
  });
}

// With a thread starter installed, the body goes to it. Otherwise a detached thread runs the body
// under run_guarded, so a throw in it is contained. A thread that cannot start throws
// std::system_error, which becomes a panic carrying the system's message.
void App::spawn_thread(std::function<void()> body) {
  try {
    if (thread_starter_) {
      thread_starter_(std::move(body));
      return;
    }
    std::thread([body = std::move(body)] { run_guarded(body); }).detach();
  } catch (const std::system_error& e) {
    panic(std::string("failed to spawn thread: ") + e.what());
  }
}

// Queued onto the main loop with post, so any thread may call it.
void App::exit(int code) {
  post([this, code] { backend_.exit(code); });
}

// Looks the label up under the lock and returns a handle holding the app, label and id. It gives
// none for an unknown label, including one still being built, because windows_ gains the label
// only after the build.
std::optional<Window> App::get_window(const std::string& label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return Window(*this, it->first, it->second);
}

// A snapshot taken under the lock; windows added or destroyed afterwards are not in it.
std::vector<Window> App::windows() {
  std::lock_guard lock(windows_mutex_);
  std::vector<Window> out;
  for (const auto& [label, id] : windows_) out.emplace_back(*this, label, id);
  return out;
}

// Builds on the main thread. It fails if the label is already registered or being built.
Result<Window> App::create_window(const WindowOptions& options) {
  return on_main([&] { return build_window(options); });
}

// Returns the window with this label, building it first when it is absent.
Result<Window> App::ensure_window(const WindowOptions& options) {
  // On the main thread no hop is needed: an existing window is returned, otherwise it is built
  // here.
  if (backend_.is_main_thread()) {
    if (auto w = get_window(options.label)) return *w;
    return build_window(options);
  }
  // Off the main thread, the work is posted and this thread blocks on the future until the main
  // thread sets it. The promise is shared so that the posted task, and a joiner it may register,
  // can outlive this frame.
  auto done = std::make_shared<std::promise<Result<Window>>>();
  auto result = done->get_future();
  post([this, options, done] {
    // Checked again on the main thread, because the window may have been built after the post.
    if (auto w = get_window(options.label)) return done->set_value(*w);
    {
      std::lock_guard lock(windows_mutex_);
      if (creating_.count(options.label)) {
        // Built further up this thread, which dispatches its messages while
        // the web view starts: this call gets that build's outcome.
        joiners_[options.label].push_back([done](const Result<Window>& built) { done->set_value(built); });
        return;
      }
    }
    done->set_value(build_window(options));
  });
  return result.get();
}

// Reserves the label in creating_, builds through the backend, then moves the label into windows_
// on success. It fills the cache and answers every call that joined this build.
Result<Window> App::build_window(const WindowOptions& options) {
  {
    // The label is taken before the backend builds the window: building may
    // dispatch messages, and a call made meanwhile must not build it twice.
    std::lock_guard lock(windows_mutex_);
    // A label that is registered or being built is refused, so each label maps to at most one
    // window.
    if (windows_.count(options.label) || creating_.count(options.label)) {
      return fail("a window with label `" + options.label + "` already exists");
    }
    creating_.insert(options.label);
  }
  // A build that throws fails like one that reports its error: the label is
  // free again and the calls waiting for it hear why.
  Result<WindowId> id = fail("not built");
  // Any exception from the backend becomes a failed result instead of escaping, so the reserved
  // label is always released below.
  try {
    id = backend_.create_window(options);
  } catch (const std::exception& e) {
    id = fail("cannot build the window `" + options.label + "`: " + e.what());
  } catch (...) {
    id = fail("cannot build the window `" + options.label + "`");
  }
  {
    std::lock_guard lock(windows_mutex_);
    // The label leaves creating_ whether or not the build succeeded. On success it is registered
    // together with an empty cache entry.
    creating_.erase(options.label);
    if (id) {
      windows_[options.label] = *id;
      known_[*id] = {};
    }
  }
  Result<Window> built = id ? Result<Window>(Window(*this, options.label, *id)) : Result<Window>(fail(id.error()));
  // look_again takes windows_mutex_ itself, so it is called only after the block above has
  // released it.
  if (id) look_again(*id);
  // Every call that joined this build gets the same result, success or error. The entry is
  // removed, so later requests build anew.
  auto waiting = joiners_.extract(options.label);
  if (!waiting.empty()) {
    for (auto& join : waiting.mapped()) join(built);
  }
  return built;
}

// Queries the handle and scale from the backend outside the lock, then stores them only if the id
// is still known. A failed query clears that cached value, which sends other threads back to the
// main thread.
void App::look_again(WindowId id) {
  auto native = backend_.native_handle(id);
  auto scale = backend_.scale_factor(id);
  std::lock_guard lock(windows_mutex_);
  auto it = known_.find(id);
  if (it == known_.end()) return;
  it->second.native = native ? std::optional<uintptr_t>(*native) : std::nullopt;
  it->second.scale = scale ? std::optional<double>(*scale) : std::nullopt;
}

// Returns a copy of the cache entry. An unknown id gives an empty entry, which makes the Window
// getters ask the main thread.
App::Known App::known(WindowId id) {
  std::lock_guard lock(windows_mutex_);
  auto it = known_.find(id);
  return it == known_.end() ? Known{} : it->second;
}

// The id is recorded only after the backend made the icon, so set_tray_menu refuses the id of a
// tray that failed.
Status App::create_tray(const TrayIconSpec& spec) {
  Status made = on_main([&] { return backend_.set_tray(spec); });
  if (made) {
    std::lock_guard lock(tray_mutex_);
    trays_.push_back(spec.id);
  }
  return made;
}

bool App::has_tray(const std::string& id) {
  std::lock_guard lock(tray_mutex_);
  for (const auto& t : trays_) {
    if (t == id) return true;
  }
  return false;
}

// The id is checked only against the recorded trays before the backend sets the menu.
Status App::set_tray_menu(const std::string& id, const std::vector<TrayMenuItem>& menu) {
  if (!has_tray(id)) return fail("tray icon `" + id + "` not found");
  return on_main([&] { return backend_.set_tray_menu(menu); });
}

// A linear search by id. It gives none for a window that was destroyed or is not yet registered.
std::optional<std::string> App::label_of(WindowId id) {
  std::lock_guard lock(windows_mutex_);
  for (const auto& [label, wid] : windows_) {
    if (wid == id) return label;
  }
  return std::nullopt;
}

// Serialised on the calling thread. Off the main thread, the text is moved into a posted task, so
// the page post always happens on the main thread.
void App::send(WindowId id, const Json& message) {
  auto text = write_json(message);
  if (backend_.is_main_thread()) {
    backend_.post_to_page(id, text);
  } else {
    backend_.post([this, id, text = std::move(text)] { backend_.post_to_page(id, text); });
  }
}

// Same thread rule as send. The call id goes with the text so that the page can match the answer
// to its call.
void App::send_answer(WindowId id, double call_id, const Json& message) {
  auto text = write_json(message);
  if (backend_.is_main_thread()) {
    backend_.answer_page(id, call_id, text);
  } else {
    backend_.post([this, id, call_id, text = std::move(text)] { backend_.answer_page(id, call_id, text); });
  }
}

// Sent to each window in a snapshot taken now; a window built later misses the event.
void App::emit(const std::string& event, const Json& payload) {
  const Json message = protocol::event(event, payload);
  for (const auto& w : windows()) send(w.id(), message);
}

// Dropped silently when no window has this label.
void App::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  if (auto w = get_window(label)) send(w->id(), protocol::event(event, payload));
}

// Messages from an id with no label, or text that does not parse as a call, are dropped without an
// answer.
void App::on_page_message(WindowId id, const std::string& text) {
  auto label = label_of(id);
  if (!label) return;
  auto call = protocol::parse_call(text);
  if (!call) return;
  const double call_id = call->id;
  // The responder turns resolve and reject into protocol answers carrying the call id. A
  // rejection's value is read as a string.
  Responder responder([this, id, call_id](bool ok, const Json& value) {
    send_answer(id, call_id,
                ok ? protocol::answer_ok(call_id, value) : protocol::answer_error(call_id, value.get<std::string>()));
  });
  // A call that parsed with an error is still rejected with that error, so the page does not wait
  // forever.
  if (call->error) {
    responder.reject(*call->error);
    return;
  }
  try {
    // A command that begins with the host prefix is served by handle_host_call, with the prefix
    // stripped to leave the operation name.
    if (call->cmd.rfind(protocol::kHostPrefix, 0) == 0) {
      handle_host_call(id, call->cmd.substr(std::char_traits<char>::length(protocol::kHostPrefix)),
                       call->args, responder);
      return;
    }
    Invocation inv{call->cmd, call->args, *label, responder};
    // A missing handler, or one that declines the name, gets the not-found rejection. A handler
    // that accepts the call must answer it itself.
    if (!commands_ || !commands_(inv)) {
      responder.reject("Command " + call->cmd + " not found");
    }
  } catch (const Json::exception&) {
    // A field of the wrong type that a check above missed: the call still
    // gets its answer.
    responder.reject("invalid args for " + call->cmd);
  }
}

namespace {

// Turns a backend result into a page answer. An error rejects; points and sizes use the protocol's
// JSON form; an absent monitor answers null; a monitor list answers an array; any other value is
// wrapped directly.
template <class T>
void answer(Responder& r, const Result<T>& result) {
  if (!result) {
    r.reject(result.error());
  } else if constexpr (std::is_same_v<T, Point> || std::is_same_v<T, Size>) {
    r.resolve(protocol::to_json(*result));
  } else if constexpr (std::is_same_v<T, std::optional<Monitor>>) {
    r.resolve(*result ? protocol::to_json(**result) : Json());
  } else if constexpr (std::is_same_v<T, std::vector<Monitor>>) {
    Json list = Json::array();
    for (const auto& m : *result) list.push_back(protocol::to_json(m));
    r.resolve(list);
  } else {
    r.resolve(Json(*result));
  }
}

// A status carries no value, so success answers null.
void answer(Responder& r, const Status& status) {
  if (status) {
    r.resolve(Json());
  } else {
    r.reject(status.error());
  }
}

// Physical unless "unit" is "logical"; none when "unit" is there but not a text.
std::optional<Unit> unit_of(const Json& args) {
  // Arguments that are not an object, or that lack "unit", give physical. Any text other than
  // "logical" also gives physical.
  if (!args.is_object()) return Unit::physical;
  auto it = args.find("unit");
  if (it == args.end()) return Unit::physical;
  if (!it->is_string()) return std::nullopt;
  return *it == "logical" ? Unit::logical : Unit::physical;
}

// A missing key, a non-number, NaN or infinity gives none, which makes the caller reject the call.
std::optional<double> number(const Json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  double v = it->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

// Serves host operations for the calling window. Every window operation acts on id, which is the
// sender's own window.
void App::handle_host_call(WindowId id, const std::string& op, const Json& args, Responder r) {
  if (op == "event.emit") {
    // "event" must be a string and "payload" defaults to null. The event goes to every window, the
    // sender included.
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string()) {
      r.reject("invalid args for event.emit");
      return;
    }
    emit(args["event"].get<std::string>(), args.value("payload", Json()));
    r.resolve(Json());
  } else if (op == "window.show") {
    answer(r, backend_.show(id));
  } else if (op == "window.hide") {
    answer(r, backend_.hide(id));
  } else if (op == "window.close") {
    answer(r, backend_.close(id));
  } else if (op == "window.destroy") {
    answer(r, backend_.destroy(id));
  } else if (op == "window.ready") {
    // Only tells the backend that the page is ready, and always resolves.
    backend_.page_ready(id);
    r.resolve(Json());
  } else if (op == "window.set_focus") {
    answer(r, backend_.set_focus(id));
  } else if (op == "window.is_visible") {
    answer(r, backend_.is_visible(id));
  } else if (op == "window.is_focused") {
    answer(r, backend_.is_focused(id));
  } else if (op == "window.scale_factor") {
    answer(r, backend_.scale_factor(id));
  } else if (op == "window.inner_position") {
    answer(r, backend_.inner_position(id));
  } else if (op == "window.outer_position") {
    answer(r, backend_.outer_position(id));
  } else if (op == "window.inner_size") {
    answer(r, backend_.inner_size(id));
  } else if (op == "window.outer_size") {
    answer(r, backend_.outer_size(id));
  } else if (op == "window.set_position") {
    auto x = number(args, "x");
    auto y = number(args, "y");
    auto unit = unit_of(args);
    // For example, {"x":10,"y":20} moves the window to physical 10,20, while {"x":10} alone, or a
    // non-string unit, is rejected.
    if (!x || !y || !unit) {
      r.reject("invalid args for window.set_position");
      return;
    }
    answer(r, backend_.set_position(id, Position{*unit, *x, *y}));
  } else if (op == "window.set_size") {
    auto w = number(args, "width");
    auto h = number(args, "height");
    auto unit = unit_of(args);
    // A negative width or height is refused; zero passes.
    if (!w || !h || *w < 0 || *h < 0 || !unit) {
      r.reject("invalid args for window.set_size");
      return;
    }
    answer(r, backend_.set_size(id, Extent{*unit, *w, *h}));
  } else if (op == "window.start_dragging") {
    answer(r, backend_.start_dragging(id));
  } else if (op == "window.start_resize_east") {
    answer(r, backend_.start_resize_east(id));
  } else if (op == "monitor.available") {
    answer(r, backend_.monitors());
  } else if (op == "monitor.primary") {
    answer(r, backend_.primary_monitor());
  } else if (op == "monitor.current") {
    answer(r, backend_.current_monitor(id));
  } else {
    // Any other operation is rejected as not found, named with the "host:" form.
    r.reject("Command host:" + op + " not found");
  }
}

void App::on_window_moved(WindowId id, Point p) {
  look_again(id);  // it may be on a monitor of another scale now
  send(id, protocol::event("window://moved", protocol::to_json(p)));
}

void App::on_window_resized(WindowId id, Size s) {
  look_again(id);
  send(id, protocol::event("window://resized", protocol::to_json(s)));
}
// Tells only that window's page whether it gained or lost focus.
void App::on_window_focus(WindowId id, bool focused) { send(id, protocol::event("window://focus", Json(focused))); }

// Removes the label and the cache entry. Later get_window calls then miss the window, and cache
// lookups fall back to the main thread. A label still being built is not affected.
void App::on_window_destroyed(WindowId id) {
  std::lock_guard lock(windows_mutex_);
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->second == id) {
      windows_.erase(it);
      known_.erase(id);
      return;
    }
  }
}

// Each callback runs only when it is registered, and under run_guarded, so a throw from it is
// contained here.
void App::on_shortcut(const Shortcut& s, ShortcutState state) {
  if (shortcut_cb_) run_guarded([&] { shortcut_cb_(s, state); });
}
void App::on_tray_menu(const std::string& item) {
  if (tray_menu_cb_) run_guarded([&] { tray_menu_cb_(item); });
}
void App::on_tray_icon(TrayIconEvent e, MouseButton b, bool up) {
  if (tray_icon_cb_) run_guarded([&] { tray_icon_cb_(e, b, up); });
}
void App::on_second_instance() {
  if (second_instance_cb_) run_guarded([&] { second_instance_cb_(); });
}
// Reported only for a window that still has a label; a lost page of an unregistered window is
// dropped.
void App::on_page_lost(WindowId id, const std::string& why) {
  auto label = label_of(id);
  if (label && page_lost_cb_) run_guarded([&] { page_lost_cb_(*label, why); });
}

}  // namespace host
