/*
 * Implements a window backend in memory: windows live in the `windows` table with position, size,
 * visibility and focus, and each call is recorded in `calls` and can be made to fail through the
 * `failures` table keyed by operation name. Tasks posted from any thread wait in a queue guarded
 * by queue_mutex_; run() installs the sink, calls on_ready and pumps that queue on its thread
 * until exit() or, with exit_when_idle, an empty queue. page_sends and page_lost hand a page event
 * to the sink, then pump so the tasks it posted run before they return. Logical coordinates become
 * physical ones with the scale of the monitor under the window.
 */
#include "platform/fake/fake_backend.h"

#include <cmath>

namespace platform::fake {

using host::fail;

// The constructing thread counts as the main thread for is_main_thread().
FakeBackend::FakeBackend() : main_thread_(std::this_thread::get_id()) {}

FakeWindow* FakeBackend::window(const std::string& label) {
  for (auto& [id, w] : windows) {
    if (w.options.label == label) return &w;
  }
  return nullptr;
}

FakeWindow* FakeBackend::window_by_handle(uintptr_t handle) {
  for (auto& [id, w] : windows) {
    if (w.handle == handle) return &w;
  }
  return nullptr;
}

FakeWindow* FakeBackend::find(host::WindowId id) {
  auto it = windows.find(id);
  return it == windows.end() ? nullptr : &it->second;
}

// Records "op label", or "op ?" for an unknown id, before checking; an unknown id fails with
// "window not found", so callers may dereference find(id) once this passes. Failures set here are
// not counted and last until removed from `failures`.
std::optional<std::string> FakeBackend::failure(const std::string& op, host::WindowId id) {
  auto* w = find(id);
  calls.push_back(op + " " + (w ? w->options.label : std::string("?")));
  if (!w) return "window not found";
  auto it = failures.find(op);
  if (it != failures.end()) return it->second;
  return std::nullopt;
}

std::optional<host::Monitor> FakeBackend::monitor_at(host::Point p) const {
  for (const auto& m : monitor_list) {
    // A half-open test in 64-bit arithmetic so position plus size cannot overflow; a monitor at
    // (0, 0) sized 1920 x 1080 holds x from 0 to 1919.
    if (p.x >= m.position.x && p.y >= m.position.y && p.x < m.position.x + static_cast<int64_t>(m.size.width) &&
        p.y < m.position.y + static_cast<int64_t>(m.size.height)) {
      return m;
    }
  }
  // A point on no monitor falls back to the primary one, when primary_index points into the list.
  if (primary_index && *primary_index < monitor_list.size()) return monitor_list[*primary_index];
  return std::nullopt;
}

double FakeBackend::scale_of(const FakeWindow& w) const {
  auto m = monitor_at(w.position);
  return m ? m->scale_factor : 1.0;
}

size_t FakeBackend::pump() {
  size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(queue_mutex_);
      if (queue_.empty()) return ran;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    ++ran;
  }
}

void FakeBackend::page_sends(const std::string& label, const std::string& text) {
  std::optional<host::WindowId> target;
  for (const auto& [id, w] : windows) {
    // No break: the last window with the label in iteration order receives the message, while
    // page_lost stops at the first.
    if (w.options.label == label) target = id;
  }
  if (target && sink_) sink_->on_page_message(*target, text);
  pump();
}

void FakeBackend::page_lost(const std::string& label, const std::string& why) {
  for (const auto& [id, w] : windows) {
    if (w.options.label == label && sink_) {
      sink_->on_page_lost(id, why);
      break;
    }
  }
  pump();
}

bool FakeBackend::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void FakeBackend::post(std::function<void()> task) {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back(std::move(task));
  queue_cv_.notify_all();
}

int FakeBackend::run(host::BackendSink& sink, std::function<void()> on_ready) {
  sink_ = &sink;
  on_ready();
  for (;;) {
    pump();
    std::unique_lock lock(queue_mutex_);
    if (exiting_) break;
    // With exit_when_idle the loop ends as soon as a pump leaves nothing queued, without waiting
    // for exit().
    if (queue_.empty() && exit_when_idle) break;
    queue_cv_.wait(lock, [&] { return exiting_ || !queue_.empty(); });
    // When exit is requested but tasks are still queued, the loop pumps once more before breaking,
    // so tasks posted before exit() still run.
    if (exiting_ && queue_.empty()) break;
  }
  return exit_code.value_or(0);
}

void FakeBackend::exit(int code) {
  calls.push_back("exit " + std::to_string(code));
  std::lock_guard lock(queue_mutex_);
  // Only the first exit code is kept; run() returns 0 when exit() was never called.
  if (!exit_code) exit_code = code;
  exiting_ = true;
  queue_cv_.notify_all();
}

host::Result<host::WindowId> FakeBackend::create_window(const host::WindowOptions& options) {
  calls.push_back("create_window " + options.label);
  // The hook sees every attempt, including those the injected failure below refuses.
  if (on_create) on_create(options);
  if (auto it = failures.find("create_window"); it != failures.end()) return fail(it->second);
  FakeWindow w;
  w.options = options;
  w.handle = 0x1000 + next_id_;
  if (options.position) {
    double s = 1.0;
    if (options.position->unit == host::Unit::logical) {
      // The window has no position yet, so a logical position is scaled by the monitor at (0, 0),
      // or the primary one; 100, 50 at scale 1.5 becomes 150, 75.
      auto m = monitor_at({0, 0});
      s = m ? m->scale_factor : 1.0;
    }
    w.position = {static_cast<int32_t>(std::lround(options.position->x * s)),
                  static_cast<int32_t>(std::lround(options.position->y * s))};
  } else if (primary_index && *primary_index < monitor_list.size()) {
    w.position = monitor_list[*primary_index].position;
  }
  // The size uses the scale of the monitor under the position just chosen: 220 x 96 logical at
  // scale 1.25 gives 275 x 120.
  const double s = options.size.unit == host::Unit::logical ? scale_of(w) : 1.0;
  w.size = {static_cast<uint32_t>(std::lround(options.size.width * s)),
            static_cast<uint32_t>(std::lround(options.size.height * s))};
  w.visible = options.visible;
  w.focused = options.visible && options.focused;
  const host::WindowId id = next_id_++;
  windows[id] = std::move(w);
  return id;
}

host::Status FakeBackend::close(host::WindowId id) { return destroy(id); }

host::Status FakeBackend::destroy(host::WindowId id) {
  if (auto e = failure("destroy", id)) return fail(*e);
  windows.erase(id);
  // The sink hears of the destruction only after the window has left the table; close() goes
  // through here too.
  if (sink_) sink_->on_window_destroyed(id);
  return {};
}

host::Status FakeBackend::show(host::WindowId id) {
  if (auto e = failure("show", id)) return fail(*e);
  find(id)->visible = true;
  return {};
}

host::Status FakeBackend::hide(host::WindowId id) {
  if (auto e = failure("hide", id)) return fail(*e);
  find(id)->visible = false;
  return {};
}

host::Status FakeBackend::set_focus(host::WindowId id) {
  if (auto e = failure("set_focus", id)) return fail(*e);
  // Simulates focus that arrives asynchronously: the call succeeds but no window's focus changes.
  if (focus_arrives_later) return {};
  for (auto& [wid, w] : windows) w.focused = wid == id;
  return {};
}

host::Result<bool> FakeBackend::is_visible(host::WindowId id) {
  if (auto e = failure("is_visible", id)) return fail(*e);
  return find(id)->visible;
}

host::Result<bool> FakeBackend::is_focused(host::WindowId id) {
  if (auto e = failure("is_focused", id)) return fail(*e);
  return find(id)->focused;
}

host::Result<double> FakeBackend::scale_factor(host::WindowId id) {
  if (auto e = failure("scale_factor", id)) return fail(*e);
  return scale_of(*find(id));
}

host::Result<host::Point> FakeBackend::inner_position(host::WindowId id) {
  if (auto e = failure("inner_position", id)) return fail(*e);
  return find(id)->position;
}

// The fake has no decorations, so outer and inner positions, and sizes, are the same.
host::Result<host::Point> FakeBackend::outer_position(host::WindowId id) {
  if (auto e = failure("outer_position", id)) return fail(*e);
  return find(id)->position;
}

host::Result<host::Size> FakeBackend::inner_size(host::WindowId id) {
  if (auto e = failure("inner_size", id)) return fail(*e);
  return find(id)->size;
}

host::Result<host::Size> FakeBackend::outer_size(host::WindowId id) {
  if (auto e = failure("outer_size", id)) return fail(*e);
  return find(id)->size;
}

host::Status FakeBackend::set_position(host::WindowId id, host::Position p) {
  if (auto e = failure("set_position", id)) return fail(*e);
  auto* w = find(id);
  // The scale is that of the monitor under the window before the move, so a logical move onto a
  // monitor of another scale still uses the old one.
  const double s = p.unit == host::Unit::logical ? scale_of(*w) : 1.0;
  w->position = {static_cast<int32_t>(std::lround(p.x * s)), static_cast<int32_t>(std::lround(p.y * s))};
  if (sink_) sink_->on_window_moved(id, w->position);
  return {};
}

host::Status FakeBackend::set_size(host::WindowId id, host::Extent size) {
  if (auto e = failure("set_size", id)) return fail(*e);
  auto* w = find(id);
  const double s = size.unit == host::Unit::logical ? scale_of(*w) : 1.0;
  w->size = {static_cast<uint32_t>(std::lround(size.width * s)), static_cast<uint32_t>(std::lround(size.height * s))};
  if (sink_) sink_->on_window_resized(id, w->size);
  return {};
}

host::Status FakeBackend::set_bounds(host::WindowId id, host::Position p, host::Extent size) {
  if (auto e = failure("set_bounds", id)) return fail(*e);
  auto* w = find(id);
  // Both scales come from the position before the move; the sink then hears the move before the
  // resize.
  const double ps = p.unit == host::Unit::logical ? scale_of(*w) : 1.0;
  const double ss = size.unit == host::Unit::logical ? scale_of(*w) : 1.0;
  w->position = {static_cast<int32_t>(std::lround(p.x * ps)), static_cast<int32_t>(std::lround(p.y * ps))};
  w->size = {static_cast<uint32_t>(std::lround(size.width * ss)), static_cast<uint32_t>(std::lround(size.height * ss))};
  if (sink_) {
    sink_->on_window_moved(id, w->position);
    sink_->on_window_resized(id, w->size);
  }
  return {};
}

host::Status FakeBackend::start_dragging(host::WindowId id) {
  if (auto e = failure("start_dragging", id)) return fail(*e);
  return {};
}

host::Status FakeBackend::start_resize_east(host::WindowId id) {
  if (auto e = failure("start_resize_east", id)) return fail(*e);
  return {};
}

host::Status FakeBackend::set_ignore_cursor_events(host::WindowId id, bool ignore) {
  if (auto e = failure("set_ignore_cursor_events", id)) return fail(*e);
  find(id)->ignore_cursor = ignore;
  return {};
}

host::Result<uintptr_t> FakeBackend::native_handle(host::WindowId id) {
  if (auto e = failure("native_handle", id)) return fail(*e);
  return find(id)->handle;
}

// A page message to an unknown id is dropped silently.
void FakeBackend::post_to_page(host::WindowId id, const std::string& json) {
  if (auto* w = find(id)) w->to_page.push_back(json);
}

void FakeBackend::answer_page(host::WindowId id, double call_id, const std::string& json) {
  // The call id is recorded and the answer is delivered like any other page message.
  if (auto* w = find(id)) w->answered.push_back(call_id);
  post_to_page(id, json);
}

host::Result<std::vector<host::Monitor>> FakeBackend::monitors() {
  calls.push_back("monitors");
  if (auto it = failures.find("monitors"); it != failures.end()) return fail(it->second);
  return monitor_list;
}

host::Result<std::optional<host::Monitor>> FakeBackend::primary_monitor() {
  calls.push_back("primary_monitor");
  if (auto it = failures.find("primary_monitor"); it != failures.end()) return fail(it->second);
  // No primary, or an index past the list, gives success with no monitor rather than a failure.
  if (!primary_index || *primary_index >= monitor_list.size()) return std::optional<host::Monitor>();
  return std::optional<host::Monitor>(monitor_list[*primary_index]);
}

host::Result<std::optional<host::Monitor>> FakeBackend::current_monitor(host::WindowId id) {
  if (auto e = failure("current_monitor", id)) return fail(*e);
  // Falls back to the primary monitor when the window lies on none, as monitor_at does.
  return monitor_at(find(id)->position);
}

bool FakeBackend::claim_single_instance(const std::string& identifier) {
  calls.push_back("claim_single_instance " + identifier);
  return !other_instance_running;
}

host::Status FakeBackend::register_shortcut(const host::Shortcut& s) {
  calls.push_back(std::string("register_shortcut ") + s.key);
  // A key listed in taken_keys is refused and not added to `shortcuts`; the attempt is still
  // recorded.
  if (taken_keys.count(s.key)) return fail("HotKey already registered");
  shortcuts.push_back(s);
  return {};
}

host::Status FakeBackend::set_tray(const host::TrayIconSpec& spec) {
  calls.push_back("set_tray " + spec.id);
  if (auto it = failures.find("set_tray"); it != failures.end()) return fail(it->second);
  tray = spec;
  return {};
}

host::Status FakeBackend::set_tray_menu(const std::vector<host::TrayMenuItem>& menu) {
  calls.push_back("set_tray_menu");
  if (auto it = failures.find("set_tray_menu"); it != failures.end()) return fail(it->second);
  // A menu set before set_tray gets a default tray spec to live in.
  if (!tray) tray = host::TrayIconSpec{};
  tray->menu = menu;
  return {};
}

host::Result<bool> FakeBackend::autostart_enabled(const std::string& name) {
  if (auto it = failures.find("autostart_enabled"); it != failures.end()) return fail(it->second);
  auto it = autostart.find(name);
  return it != autostart.end() && it->second;
}

host::Status FakeBackend::set_autostart(const std::string& name, bool enabled) {
  if (auto it = failures.find("set_autostart"); it != failures.end()) return fail(it->second);
  autostart[name] = enabled;
  return {};
}

}  // namespace platform::fake
