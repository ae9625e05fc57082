#pragma once
// The managed application state. Each field has its own lock and no code
// holds two of them at once.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelmoran {

struct RawShot {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // rows top-down, alpha 255
};

// The last capture: its pixels and the same pixels as PNG, stored and replaced
// together, so a reader never pairs one capture's PNG with another's pixels.
// Shared read-only once stored: readers take the pointer, not a copy.
struct Shot {
  std::optional<std::vector<uint8_t>> png;  // none when the encoding failed
  RawShot raw;
};

template <class T>
struct Guarded {
  std::mutex lock;
  T value{};
};

struct ThumbCache {
  std::string key;
  std::optional<std::string> data_url;
};

struct EditorRequest;

// The captures under way, each from its start until it ends: its editor is on
// the screen, it was overtaken by a later one, or it failed on the way. Every
// capture hides the mascot, and the last one to end brings it back when any
// of them found it visible, so that a capture never has it in its picture and
// overlapping ones never leave it hidden.
struct CaptureRuns {
  uint64_t latest = 0;  // the number of the last capture started
  int running = 0;
  bool main_was_visible = false;
  // An editor is being built: its build may run the loop's tasks. A capture
  // ready meanwhile waits here, and the build under way gives way to it.
  bool building = false;
  std::shared_ptr<EditorRequest> waiting;
};

struct AppState {
  Guarded<std::shared_ptr<const Shot>> shot;  // none until the first capture
  Guarded<std::string> capture_mode;
  Guarded<std::string> requested_view;
  Guarded<ThumbCache> thumb_cache;
  Guarded<CaptureRuns> captures;
};

}  // namespace pelmoran
