#include "mascot/mascot.h"

#include <chrono>
#include <thread>

#include "host/panic.h"
#include "base/numbers.h"
#include "log/log.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "mascot/drag.h"

namespace pelmoran {

// Written by set_hot and cleared by on_main_page_lost, read by every hover step; every access
// holds its lock.
HotRectsSlot HOT_RECTS;
// Starts on. While it is off, busy() returns false, so the next full-screen step also shows again
// any windows it had hidden.
std::atomic<bool> FS_HIDE{true};
FsHiddenSlot FS_HIDDEN;

void reveal_main_window(host::App& app) {
  auto main = app.get_window("main");
  if (!main) return;
  auto visible = main->is_visible();
  // A visibility that cannot be read counts as hidden, so the window is shown and expanded.
  if (visible && *visible) {
    app.emit("quab://toggle", host::Json());
    return;
  }
  (void)main->show();
  app.emit("quab://expand", host::Json());
}

host::Point cursor_pos(host::App& app) { return app.platform().desktop.cursor_pos().value_or(host::Point{0, 0}); }

void restyle_main_window(host::App& app, uintptr_t native) { (void)app.platform().desktop.keep_no_activate(native); }

void on_main_page_lost(host::App& app) {
  {
    // Emptied before the window turns click-through, so any later hover step finds no hit until
    // the page sends new rectangles.
    std::lock_guard lock(HOT_RECTS.lock);
    HOT_RECTS.rects.clear();
  }
  auto main = app.get_window("main");
  if (!main) return;
  (void)main->set_ignore_cursor_events(true);
  if (auto handle = main->native_handle()) restyle_main_window(app, *handle);
}

bool hits(const HotRects& rects, double gx, double gy) {
  for (const auto& r : rects) {
    const double x = r[0], y = r[1], w = r[2], h = r[3];
    // For example, a rectangle {10, 20, 100, 50} takes x from 8 to 112 and y from 18 to 72, edges
    // included.
    if (x - 2 <= gx && gx <= x + w + 2 && y - 2 <= gy && gy <= y + h + 2) return true;
  }
  return false;
}

// ---- hover watcher ----------------------------------------------------------

void HoverWatcher::step() {
  auto main = app_.get_window("main");
  if (!main) return;
  auto handle = main->native_handle();
  if (!handle) return;
  // The scale is re-read only on every 40th cycle, about once a second at 25 ms, and held in
  // scale_ in between. cycle_ starts at 0, so the first step reads it.
  if (cycle_ % 40 == 0) {
    if (auto s = main->scale_factor()) scale_ = *s;
  }
  ++cycle_;
  // The window's corner and the cursor, in one question to the system.
  auto offset = app_.platform().desktop.cursor_in_window(*handle);
  if (!offset) return;
  // Converts the physical offset to logical units to match the page's rectangles: at scale 1.5, an
  // offset of 300 becomes 200.
  const double gx = offset->x / scale_;
  const double gy = offset->y / scale_;
  bool hit;
  {
    std::lock_guard lock(HOT_RECTS.lock);
    hit = hits(HOT_RECTS.rects, gx, gy);
  }
  // reported_ starts empty, so the first step that gets this far always applies and reports its
  // state. After that, only changes do.
  if (reported_ == hit) return;
  (void)main->set_ignore_cursor_events(!hit);
  const uintptr_t native = *handle;
  // The restyle is posted to the main thread. The handle is captured by value.
  app_.post([this, native] { restyle_main_window(app_, native); });
  app_.emit("quab://hover", host::Json(hit));
  reported_ = hit;
}

void HoverWatcher::run() {
  for (;;) {
    // The sleep comes before each step, so the first step runs 25 ms after the loop starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    host::run_guarded([this] { step(); });
  }
}

// ---- full-screen watcher ----------------------------------------------------

namespace {

bool hides_in_fullscreen(const std::string& label) {
  // rfind at position 0 is a prefix test: it matches every label that begins with "note-".
  return label == "main" || label == "pop" || label.rfind("note-", 0) == 0;
}

}  // namespace

bool FullscreenWatcher::busy() {
  if (!FS_HIDE.load()) return false;
  auto state = app_.platform().desktop.user_state();
  if (!state || *state != platform::UserState::busy) return false;
  // A user state that cannot be read counts as not busy.
  return !app_.get_window("editor");  // the capture editor covers a monitor itself
}

void FullscreenWatcher::step() {
  const bool condition = busy();
  // hidden_ changes once per transition, so windows are hidden once when busy starts, not on every
  // 800 ms step.
  if (condition && !hidden_) {
    hidden_ = true;
    std::lock_guard lock(FS_HIDDEN.lock);
    for (const auto& w : app_.windows()) {
      if (!hides_in_fullscreen(w.label())) continue;
      auto visible = w.is_visible();
      // Windows that are already hidden, or whose visibility cannot be read, are not recorded, so
      // they are not shown again afterwards.
      if (!visible || !*visible) continue;
      (void)w.hide();
      FS_HIDDEN.labels.push_back(w.label());
    }
    write_log("INFO", "tam ekran uygulama algılandı, " + std::to_string(FS_HIDDEN.labels.size()) + " pencere gizlendi");
  } else if (!condition && hidden_) {
    hidden_ = false;
    std::lock_guard lock(FS_HIDDEN.lock);
    for (const auto& label : FS_HIDDEN.labels) {
      if (label == "pop") continue;  // the cards window waits for the next open_pop
      if (auto w = app_.get_window(label)) (void)w->show();
    }
    // Emptied so that the next busy period records only its own windows.
    FS_HIDDEN.labels.clear();
  }
}

void FullscreenWatcher::run() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    host::run_guarded([this] { step(); });
  }
}

// Each builds its watcher and blocks forever in run.
void hover_watcher(host::App& app) { HoverWatcher(app).run(); }
void fullscreen_watcher(host::App& app) { FullscreenWatcher(app).run(); }

// ---- commands ---------------------------------------------------------------

namespace {

host::Result<host::Window> calling_window(CommandContext& ctx) {
  auto w = ctx.app->get_window(ctx.window);
  if (!w) return host::fail("window not found: " + ctx.window);
  return *w;
}

// Converts logical x, y, w and h to physical pixels with the calling window's scale: at 1.5, a
// width of 300 becomes 450.
Answer set_bounds(CommandContext& ctx, double x, double y, double w, double h) {
  auto window = calling_window(ctx);
  if (!window) return host::fail(window.error());
  auto scale = window->scale_factor();
  if (!scale) return host::fail(scale.error());
  const double s = *scale;
  if (auto handle = window->native_handle()) {
    (void)ctx.app->platform().desktop.set_window_bounds(*handle, round_to_i32(x * s), round_to_i32(y * s),
                                                        round_to_i32(w * s), round_to_i32(h * s));
  } else {
    (void)window->set_size(host::Extent{host::Unit::logical, w, h});
    (void)window->set_position(host::Position{host::Unit::logical, x, y});
  }
  return host::Json();
}

Answer set_hot(CommandContext&, HotRects rects) {
  std::lock_guard lock(HOT_RECTS.lock);
  HOT_RECTS.rects = std::move(rects);
  return host::Json();
}

// Binds a drag function to the calling window, or answers the lookup error.
template <void (*Op)(host::App&, const host::Window&)>
Answer with_calling_window(CommandContext& ctx) {
  auto window = calling_window(ctx);
  if (!window) return host::fail(window.error());
  Op(*ctx.app, *window);
  return host::Json();
}

Answer cursor_local(CommandContext& ctx) {
  auto window = calling_window(ctx);
  if (!window) return host::fail(window.error());
  const host::Point c = cursor_pos(*ctx.app);
  auto pos = window->outer_position();
  // A missing position or scale gives an empty answer, not an error.
  if (!pos) return host::Json();
  auto scale = window->scale_factor();
  if (!scale) return host::Json();
  // The difference from wrap_sub is divided by the scale: cursor 900 and corner 600 at scale 1.5
  // give 200.
  return host::Json::array({wrap_sub(c.x, pos->x) / *scale, wrap_sub(c.y, pos->y) / *scale});
}

}  // namespace

std::vector<CommandSpec> mascot_commands() {
  // drag_begin and drag_step receive the calling window through with_calling_window; drag_end
  // needs no window.
  return {
      command("set_bounds", Mode::task, set_bounds, arg<double>("x"), arg<double>("y"), arg<double>("w"),
              arg<double>("h")),
      command("set_hot", Mode::sync, set_hot, arg<HotRects>("rects")),
      command("drag_begin", Mode::sync, with_calling_window<drag_begin>),
      command("drag_step", Mode::sync, with_calling_window<drag_step>),
      command("drag_end", Mode::sync,
              [](CommandContext&) -> Answer {
                drag_end();
                return host::Json();
              }),
      command("cursor_local", Mode::sync, cursor_local),
      command(
          "set_fs_hide", Mode::task,
          [](CommandContext&, bool on) -> Answer {
            FS_HIDE.store(on);
            return host::Json();
          },
          arg<bool>("on")),
  };
}

}  // namespace pelmoran
