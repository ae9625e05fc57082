#pragma once
// Typing into the application the user worked in: the foreground tracker
// remembers its window, and the helpers bring it back and clear held keys
// before synthetic keystrokes.
#include <atomic>
#include <cstdint>

namespace platform {
class KeyboardInput;
struct Platform;
}  // namespace platform

namespace pelmoran {

// The last window of another process seen in front; 0 until there is one.
// Never cleared: the window may be gone.
extern std::atomic<uintptr_t> LAST_FOREGROUND;

class ForegroundTracker {
 public:
  explicit ForegroundTracker(platform::Platform& platform);
  void step();              // one sample
  [[noreturn]] void run();  // a sample at once, then every 200 ms

 private:
  platform::Platform& platform_;
  uint32_t own_;
};

void foreground_tracker(platform::Platform& platform);

// Brings LAST_FOREGROUND to the front when it is a live window that is not
// in front (an Alt tap first, so the system allows it), then waits 140 ms;
// otherwise returns at once.
void refocus_target(platform::Platform& platform);

// Releases Ctrl, Alt, Shift and the left Windows key.
void release_modifiers(platform::KeyboardInput& input);

// Ctrl+V into the refocused window; the thread that clip_paste starts.
void paste_thread(platform::Platform& platform);

}  // namespace pelmoran
