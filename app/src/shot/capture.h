#pragma once
// Capturing the monitor under the cursor and opening the capture editor
// window over it. Every capture carries a mode ("shot", "ocr", "pick") that
// the editor page reads back.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/app.h"
#include "core/app_state.h"
#include "core/command.h"

namespace pelmoran {

// The pause between hiding the program's windows and copying the screen, so
// the system has drawn what was under them.
inline constexpr int kCaptureDelayMs = 220;

// Ends one capture, once, on the main thread: when its editor is on the
// screen, when a later capture has taken its place, or when its thread
// leaves early or throws. The last capture to end brings the mascot back.
class CaptureEnd {
 public:
  CaptureEnd() = default;
  explicit CaptureEnd(host::App& app) : app_(&app) {}
  CaptureEnd(CaptureEnd&& other) noexcept : app_(std::exchange(other.app_, nullptr)) {}
  CaptureEnd& operator=(CaptureEnd&& other) noexcept;
  CaptureEnd(const CaptureEnd&) = delete;
  CaptureEnd& operator=(const CaptureEnd&) = delete;
  ~CaptureEnd() { end(); }
  void end() noexcept;

 private:
  host::App* app_ = nullptr;
};

// What the capture thread hands to the main thread.
struct EditorRequest {
  int32_t left = 0, top = 0;      // physical screen pixels
  int32_t width = 0, height = 0;  // physical pixels
  uint64_t capture = 0;           // the capture's number among those started
  std::shared_ptr<const Shot> shot;  // the window shows its pixels until its page has drawn
  CaptureEnd end;
};

// B, G, R, X to R, G, B, 255 in place, over whole groups of 4 bytes.
void bgrx_to_rgba(std::span<uint8_t> pixels);

// Stores the mode, hides the cards window and starts the capture thread.
void start_capture(host::App& app, const std::string& mode);
// The capture thread's body.
void capture_screen(host::App& app);
// On the main thread: stores the capture's still and builds the editor window
// over the captured monitor, showing the still itself from its first frame,
// shows and focuses it, then ends the capture. Only the latest capture keeps
// an editor: one overtaken before its build stores and builds nothing, one
// overtaken during it destroys what it built. A request that comes while
// another editor is being built waits, and that build gives way to it.
void open_editor_window(host::App& app, EditorRequest request);
// Shows the mascot; while captures are under way, the last of them does.
void show_main_after_captures(host::App& app);
// The editor's page was lost: the editor closes, as a cancelled capture does.
// Loaded again, its page would start over the monitor with none of the
// user's selection and tools, and an opaque window covering the screen is
// closed only by its page.
void on_editor_page_lost(host::App& app);

std::vector<CommandSpec> capture_commands();

}  // namespace pelmoran
