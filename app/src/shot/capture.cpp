#include "shot/capture.h"

#include <chrono>
#include <memory>
#include <utility>

#include "base/png.h"
#include "host/panic.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace pelmoran {

void bgrx_to_rgba(std::span<uint8_t> pixels) {
  const size_t whole = pixels.size() / 4 * 4;
  uint8_t* p = pixels.data();
  for (size_t i = 0; i < whole; i += 4) {
    std::swap(p[i], p[i + 2]);
    p[i + 3] = 255;
  }
}

namespace {

// On the main thread: the capture is over. The last one of those under way
// brings the mascot back when any of them found it visible.
void end_capture(host::App& app) {
  bool show = false;
  {
    auto& runs = app.state<AppState>().captures;
    std::lock_guard lock(runs.lock);
    if (--runs.value.running == 0) show = std::exchange(runs.value.main_was_visible, false);
  }
  if (show) {
    if (auto main = app.get_window("main")) (void)main->show();
  }
}

struct Begun {
  uint64_t capture = 0;
  CaptureEnd end;
};

// On the main thread, where every step of the captures' windows runs in
// turn: counts the capture in, hides the mascot and closes the last editor.
// The mascot's visibility is read again by every capture, so one that the
// user brought back meanwhile is hidden for this picture too.
Begun begin_capture(host::App& app) {
  auto& runs = app.state<AppState>().captures;
  Begun begun;
  {
    std::lock_guard lock(runs.lock);
    begun.capture = ++runs.value.latest;
    ++runs.value.running;
  }
  begun.end = CaptureEnd(app);
  bool visible = false;
  if (auto main = app.get_window("main")) {
    auto answer = main->is_visible();
    visible = answer && *answer;
    (void)main->hide();
  }
  if (visible) {
    std::lock_guard lock(runs.lock);
    runs.value.main_was_visible = true;
  }
  if (auto editor = app.get_window("editor")) (void)editor->destroy();
  return begun;
}

bool is_latest(host::App& app, uint64_t capture) {
  auto& runs = app.state<AppState>().captures;
  std::lock_guard lock(runs.lock);
  return runs.value.latest == capture;
}

}  // namespace

CaptureEnd& CaptureEnd::operator=(CaptureEnd&& other) noexcept {
  if (this != &other) {
    end();
    app_ = std::exchange(other.app_, nullptr);
  }
  return *this;
}

void CaptureEnd::end() noexcept {
  host::App* app = std::exchange(app_, nullptr);
  if (!app) return;
  host::run_guarded([app] {
    if (app->backend().is_main_thread()) {
      end_capture(*app);
    } else {
      app->post([app] { end_capture(*app); });
    }
  });
}

void start_capture(host::App& app, const std::string& mode) {
  auto& state = app.state<AppState>();
  {
    std::lock_guard lock(state.capture_mode.lock);
    state.capture_mode.value = mode;
  }
  if (auto pop = app.get_window("pop")) (void)pop->hide();
  app.spawn_thread([&app] { capture_screen(app); });
}

void capture_screen(host::App& app) {
  platform::Platform& p = app.platform();
  // Waited for, so the pause below starts only once the mascot is really
  // hidden. From here the capture ends however this thread leaves.
  Begun begun = app.on_main([&app] { return begin_capture(app); });
  p.clock.sleep_for(std::chrono::milliseconds(kCaptureDelayMs));

  const host::Point cursor = p.desktop.cursor_pos().value_or(host::Point{0, 0});
  auto monitor = p.screen.monitor_at(cursor);
  if (!monitor || monitor->right <= monitor->left || monitor->bottom <= monitor->top) return;
  const auto width = static_cast<uint32_t>(monitor->right - monitor->left);
  const auto height = static_cast<uint32_t>(monitor->bottom - monitor->top);

  std::vector<uint8_t> pixels = p.screen.copy_bgrx(*monitor);
  pixels.resize(size_t{width} * height * 4);  // a short copy reads as black, never past the end
  bgrx_to_rgba(pixels);

  auto shot = std::make_shared<Shot>();
  shot->png = encode_png(width, height, pixels);
  shot->raw = RawShot{width, height, std::move(pixels)};

  auto request = std::make_shared<EditorRequest>(EditorRequest{monitor->left, monitor->top, static_cast<int32_t>(width),
                                                               static_cast<int32_t>(height), begun.capture,
                                                               std::move(shot), std::move(begun.end)});
  app.post([&app, request] { open_editor_window(app, std::move(*request)); });
}

namespace {

// Whether the window just built goes without its page: no web view at all.
bool page_missing(host::App& app) {
  return app.backend().missing_web_view().has_value();
}

host::WindowOptions editor_options(const EditorRequest& request) {
  host::WindowOptions o;
  o.label = "editor";
  o.page = "editor.html";
  o.title = "Pelmoran Shot";
  o.visible = false;
  o.decorations = false;
  o.resizable = false;
  o.always_on_top = true;
  o.skip_taskbar = true;
  o.shadow = false;
  o.transparent = false;
  o.focused = true;
  // The window shows the still itself from its first frame, and its page
  // draws over it whenever it comes: nothing else is ever seen in between.
  if (request.shot) {
    o.backdrop = host::Backdrop{request.shot->raw.width, request.shot->raw.height,
                                std::shared_ptr<const std::vector<uint8_t>>(request.shot, &request.shot->raw.rgba)};
  }
  // A page that is slow to load, or whose script failed, must not hold the
  // user under a still screen.
  o.escape_closes_while_loading = true;
  return o;
}

void build_editor(host::App& app, const EditorRequest& request) {
  // A later capture has begun: its own editor comes, and this one would be in its picture.
  if (!is_latest(app, request.capture)) return;
  {
    // What the page reads is the still the window shows.
    auto& guarded = app.state<AppState>().shot;
    std::lock_guard lock(guarded.lock);
    guarded.value = request.shot;
  }
  auto editor = app.create_window(editor_options(request));
  if (!editor) return;
  // Opaque, topmost and as large as the monitor, the editor is closed by its
  // page: without one it does not stay. Building may have let a later
  // capture begin, too.
  if (page_missing(app) || !is_latest(app, request.capture)) {
    (void)editor->destroy();
    return;
  }
  (void)editor->set_position(
      {host::Unit::physical, static_cast<double>(request.left), static_cast<double>(request.top)});
  (void)editor->set_size({host::Unit::physical, static_cast<double>(request.width), static_cast<double>(request.height)});
  (void)editor->show();
  (void)editor->set_focus();
}

}  // namespace

void open_editor_window(host::App& app, EditorRequest request) {
  auto& runs = app.state<AppState>().captures;
  std::shared_ptr<EditorRequest> next;
  {
    std::shared_ptr<EditorRequest> replaced;  // ends once the lock is let go
    std::lock_guard lock(runs.lock);
    if (runs.value.building) {
      replaced = std::exchange(runs.value.waiting, std::make_shared<EditorRequest>(std::move(request)));
      return;
    }
    runs.value.building = true;
    next = std::make_shared<EditorRequest>(std::move(request));
  }
  while (next) {
    host::run_guarded([&] { build_editor(app, *next); });
    next->end.end();
    std::lock_guard lock(runs.lock);
    next = std::exchange(runs.value.waiting, nullptr);
    if (!next) runs.value.building = false;
  }
}

void show_main_after_captures(host::App& app) {
  {
    auto& runs = app.state<AppState>().captures;
    std::lock_guard lock(runs.lock);
    if (runs.value.running > 0) {
      runs.value.main_was_visible = true;
      return;
    }
  }
  if (auto main = app.get_window("main")) (void)main->show();
}

void on_editor_page_lost(host::App& app) {
  if (auto editor = app.get_window("editor")) (void)editor->destroy();
}

std::vector<CommandSpec> capture_commands() {
  return {
      command(
          "take_screenshot", Mode::task,
          [](CommandContext& ctx, std::optional<std::string> mode) -> Answer {
            start_capture(*ctx.app, mode.value_or("shot"));
            return host::Json();
          },
          arg<std::optional<std::string>>("mode")),
      command("shot_mode", Mode::task,
              [](CommandContext& ctx) -> Answer {
                std::lock_guard lock(ctx.state->capture_mode.lock);
                return host::Json(ctx.state->capture_mode.value);
              }),
  };
}

}  // namespace pelmoran
