#pragma once
// The main window's behaviour: revealing it, its bounds, the hot rectangles
// that keep the rest of it click-through, and hiding the program's windows
// while a full-screen application runs.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/app.h"
#include "core/arg_types.h"
#include "core/command.h"

namespace pelmoran {

struct HotRectsSlot {
  std::mutex lock;
  HotRects rects;
};
extern HotRectsSlot HOT_RECTS;

extern std::atomic<bool> FS_HIDE;

struct FsHiddenSlot {
  std::mutex lock;
  std::vector<std::string> labels;  // in the order they were hidden
};
extern FsHiddenSlot FS_HIDDEN;

// Shows a hidden main window ("quab://expand") or tells a shown one to
// toggle its strip ("quab://toggle").
void reveal_main_window(host::App& app);

// The cursor in physical screen pixels; (0, 0) when it cannot be read.
host::Point cursor_pos(host::App& app);

// Keeps the main window from taking focus; runs on the main thread.
void restyle_main_window(host::App& app, uintptr_t native);

// The main window's page was lost: its hot rectangles are those of a page
// that is gone, so the whole window lets clicks through until the page,
// loaded again, sends its own.
void on_main_page_lost(host::App& app);

// Whether a point (logical, relative to the window) falls within a hot
// rectangle grown by 2 pixels on every side.
bool hits(const HotRects& rects, double gx, double gy);

// One cycle of each watcher; the loops call them every 25 ms and 800 ms.
class HoverWatcher {
 public:
  explicit HoverWatcher(host::App& app) : app_(app) {}
  void step();
  [[noreturn]] void run();

 private:
  host::App& app_;
  std::optional<bool> reported_;
  double scale_ = 1.0;
  uint32_t cycle_ = 0;
};

class FullscreenWatcher {
 public:
  explicit FullscreenWatcher(host::App& app) : app_(app) {}
  void step();
  [[noreturn]] void run();

 private:
  bool busy();
  host::App& app_;
  bool hidden_ = false;
};

void hover_watcher(host::App& app);
void fullscreen_watcher(host::App& app);

std::vector<CommandSpec> mascot_commands();

}  // namespace pelmoran
