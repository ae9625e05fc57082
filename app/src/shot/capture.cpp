#include "shot/capture.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "base/png.h"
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

std::optional<PendingEditor> take_pending_editor(host::App& app) {
  auto& pending = app.state<AppState>().pending_editor;
  std::lock_guard lock(pending.lock);
  return std::exchange(pending.value, std::nullopt);
}

}  // namespace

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
  bool main_was_visible = false;
  // Window operations from this thread run on the main thread and are waited
  // for, so the pause below starts only once the main window is really hidden.
  if (auto main = app.get_window("main")) {
    auto visible = main->is_visible();
    main_was_visible = visible && *visible;
    (void)main->hide();
  }
  // An editor still waiting to be shown has kept the main window hidden:
  // it comes back after this capture as it would have after that one.
  if (auto pending = take_pending_editor(app)) main_was_visible = main_was_visible || pending->main_was_visible;
  if (auto editor = app.get_window("editor")) (void)editor->destroy();
  p.clock.sleep_for(std::chrono::milliseconds(kCaptureDelayMs));

  const host::Point cursor = p.desktop.cursor_pos().value_or(host::Point{0, 0});
  auto monitor = p.screen.monitor_at(cursor);
  if (!monitor || monitor->right <= monitor->left || monitor->bottom <= monitor->top) {
    if (main_was_visible) {
      if (auto main = app.get_window("main")) (void)main->show();
    }
    return;
  }
  const auto width = static_cast<uint32_t>(monitor->right - monitor->left);
  const auto height = static_cast<uint32_t>(monitor->bottom - monitor->top);

  std::vector<uint8_t> pixels = p.screen.copy_bgrx(*monitor);
  pixels.resize(size_t{width} * height * 4);  // a short copy reads as black, never past the end
  bgrx_to_rgba(pixels);

  auto shot = std::make_shared<Shot>();
  shot->png = encode_png(width, height, pixels);
  shot->raw = RawShot{width, height, std::move(pixels)};
  {
    auto& guarded = app.state<AppState>().shot;
    std::lock_guard lock(guarded.lock);
    guarded.value = std::move(shot);
  }

  const EditorRequest request{monitor->left, monitor->top, static_cast<int32_t>(width), static_cast<int32_t>(height),
                              main_was_visible};
  app.post([&app, request] { open_editor_window(app, request); });
}

namespace {

// Whether the window just built went without its page: no web view at all,
// or one that would not start for it.
bool page_missing(host::App& app) {
  return app.backend().missing_web_view().has_value() || app.backend().web_view_failure().has_value();
}

}  // namespace

void open_editor_window(host::App& app, const EditorRequest& request) {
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
  // Until the page has drawn the still, the user keeps seeing the screen
  // itself, which is what the still shows: no empty window comes between.
  o.draw_hidden = true;
  if (auto editor = app.create_window(o)) {
    if (page_missing(app)) {
      // Opaque, topmost and as large as the monitor, the editor is closed
      // only by its page: without one it would cover the screen for good.
      (void)editor->destroy();
    } else {
      (void)editor->set_position({host::Unit::physical, static_cast<double>(request.left),
                                  static_cast<double>(request.top)});
      (void)editor->set_size({host::Unit::physical, static_cast<double>(request.width),
                              static_cast<double>(request.height)});
      const host::WindowId id = editor->id();
      {
        auto& pending = app.state<AppState>().pending_editor;
        std::lock_guard lock(pending.lock);
        pending.value = PendingEditor{id, request.main_was_visible,
                                      app.platform().clock.now() + std::chrono::milliseconds(kEditorRevealBoundMs)};
      }
      // A page that never says it has drawn still gets its editor shown.
      app.spawn_thread([&app, id] {
        platform::Clock& clock = app.platform().clock;
        for (;;) {
          std::chrono::steady_clock::duration left{};
          {
            auto& pending = app.state<AppState>().pending_editor;
            std::lock_guard lock(pending.lock);
            if (!pending.value || pending.value->window != id) return;
            left = pending.value->deadline - clock.now();
          }
          if (left <= std::chrono::steady_clock::duration::zero()) break;
          clock.sleep_for(std::chrono::ceil<std::chrono::milliseconds>(left));
        }
        reveal_editor(app, id);
      });
      return;
    }
  }
  if (request.main_was_visible) {
    if (auto main = app.get_window("main")) (void)main->show();
  }
}

void on_editor_page_lost(host::App& app) {
  auto editor = app.get_window("editor");
  if (!editor) return;
  const host::WindowId id = editor->id();
  (void)editor->destroy();
  // An editor still waiting to be seen keeps the mascot hidden: it comes back now.
  reveal_editor(app, id);
}

void editor_page_alive(host::App& app, const std::string& caller) {
  if (caller != "editor") return;
  const auto deadline = app.platform().clock.now() + std::chrono::milliseconds(kEditorRevealBoundMs);
  auto& pending = app.state<AppState>().pending_editor;
  std::lock_guard lock(pending.lock);
  if (pending.value) pending.value->deadline = std::max(pending.value->deadline, deadline);
}

void reveal_editor(host::App& app, host::WindowId window) {
  bool main_was_visible = false;
  {
    auto& pending = app.state<AppState>().pending_editor;
    std::lock_guard lock(pending.lock);
    if (!pending.value || pending.value->window != window) return;
    main_was_visible = pending.value->main_was_visible;
    pending.value.reset();
  }
  // Closed by its page meanwhile: only the main window comes back.
  if (auto editor = app.get_window("editor"); editor && editor->id() == window) {
    (void)editor->show();
    (void)editor->set_focus();
  }
  if (main_was_visible) {
    if (auto main = app.get_window("main")) (void)main->show();
  }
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
                editor_page_alive(*ctx.app, ctx.window);
                std::lock_guard lock(ctx.state->capture_mode.lock);
                return host::Json(ctx.state->capture_mode.value);
              }),
      // The editor page has drawn the still: its window may be seen now.
      command("shot_drawn", Mode::task,
              [](CommandContext& ctx) -> Answer {
                if (ctx.window == "editor") {
                  if (auto editor = ctx.app->get_window("editor")) reveal_editor(*ctx.app, editor->id());
                }
                return host::Json();
              }),
  };
}

}  // namespace pelmoran
