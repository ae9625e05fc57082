#pragma once
// Capturing the monitor under the cursor and opening the capture editor
// window over it. Every capture carries a mode ("shot", "ocr", "pick") that
// the editor page reads back.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/app.h"
#include "core/app_state.h"
#include "core/command.h"

namespace pelmoran {

// The pause between hiding the program's windows and copying the screen, so
// the system has drawn what was under them.
inline constexpr int kCaptureDelayMs = 220;

// How long the editor waits, unseen, for its page to say that it has drawn
// the still (`shot_drawn`), counted from its creation and again from each
// step of the page's loading (`shot_mode`, `get_shot`); then it is shown
// anyway.
inline constexpr int kEditorRevealBoundMs = 1500;

// What the capture thread hands to the main thread.
struct EditorRequest {
  int32_t left = 0, top = 0;      // physical screen pixels
  int32_t width = 0, height = 0;  // physical pixels
  bool main_was_visible = false;
};

// B, G, R, X to R, G, B, 255 in place, over whole groups of 4 bytes.
void bgrx_to_rgba(std::span<uint8_t> pixels);

// Stores the mode, hides the cards window and starts the capture thread.
void start_capture(host::App& app, const std::string& mode);
// The capture thread's body.
void capture_screen(host::App& app);
// On the main thread: builds the editor window over the captured monitor,
// unseen until its page has drawn the still (or the bound has passed).
void open_editor_window(host::App& app, const EditorRequest& request);
// Shows the editor window `window` and gives it the keyboard focus, then
// shows the main window when it had been visible; once per editor, and only
// while `window` is the editor that waits.
void reveal_editor(host::App& app, host::WindowId window);
// The editor's page has taken a step of its loading: a page at work on a
// busy machine is given the bound again before it is shown undrawn.
void editor_page_alive(host::App& app, const std::string& caller);
// The editor's page was lost: the editor closes, as a cancelled capture does.
// Loaded again, its page would start over the monitor with none of the
// user's selection and tools, and an opaque window covering the screen is
// closed only by its page.
void on_editor_page_lost(host::App& app);

std::vector<CommandSpec> capture_commands();

}  // namespace pelmoran
