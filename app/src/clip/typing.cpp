/*
 * Remembers the window the user last worked in and types into it. ForegroundTracker samples the
 * foreground window every 200 ms and stores it in LAST_FOREGROUND only when another process owns
 * it, so focusing this program's own window keeps the earlier target. paste_thread relies on that:
 * it waits, refocuses the target, releases modifiers, then sends Ctrl+V.
 */
#include "clip/typing.h"

#include <array>
#include <chrono>

#include "host/panic.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

namespace pelmoran {

std::atomic<uintptr_t> LAST_FOREGROUND{0};

namespace {

using platform::KeyStroke;
using std::chrono::milliseconds;

constexpr uint16_t kShift = 16, kControl = 17, kAlt = 18, kV = 86, kLeftWin = 91;
constexpr uint16_t kLeftControl = 162, kRightControl = 163, kLeftAlt = 164, kRightAlt = 165;

}  // namespace

ForegroundTracker::ForegroundTracker(platform::Platform& platform)
    : platform_(platform), own_(platform.keyboard.own_process()) {}

void ForegroundTracker::step() {
  auto& input = platform_.keyboard;
  const uintptr_t window = input.foreground_window();
  if (window == 0) return;
  // Own windows are skipped, so LAST_FOREGROUND keeps the previous outside window.
  if (input.window_process(window) != own_) LAST_FOREGROUND.store(window);
}

void ForegroundTracker::run() {
  for (;;) {
    host::run_guarded([this] { step(); });
    platform_.clock.sleep_for(milliseconds(200));
  }
}

void foreground_tracker(platform::Platform& platform) { ForegroundTracker(platform).run(); }

void refocus_target(platform::Platform& platform) {
  auto& input = platform.keyboard;
  const uintptr_t window = LAST_FOREGROUND.load();
  // No target, a closed window or one already in front: nothing is sent and no wait happens.
  if (window == 0 || !input.is_window(window) || input.foreground_window() == window) return;
  const std::array<KeyStroke, 2> alt{{{kAlt, false}, {kAlt, true}}};
  input.send(alt);
  input.bring_to_front(window);
  platform.clock.sleep_for(milliseconds(140));
}

void release_modifiers(platform::KeyboardInput& input) {
  std::array<KeyStroke, 8> ups{};
  const std::array<uint16_t, 8> keys{kLeftControl, kRightControl, kControl, kLeftAlt,
                                     kRightAlt,    kAlt,          kShift,   kLeftWin};
  // The true field marks a key-up, as in the paste sequence below.
  for (size_t i = 0; i < keys.size(); ++i) ups[i] = KeyStroke{keys[i], true};
  input.send(ups);
}

void paste_thread(platform::Platform& platform) {
  platform.clock.sleep_for(milliseconds(80));
  refocus_target(platform);
  // Released after refocusing, so keys still held from a shortcut cannot turn Ctrl+V into another
  // combination.
  release_modifiers(platform.keyboard);
  platform.clock.sleep_for(milliseconds(40));
  // Ctrl down, V down, V up, Ctrl up.
  const std::array<KeyStroke, 4> paste{{{kControl, false}, {kV, false}, {kV, true}, {kControl, true}}};
  platform.keyboard.send(paste);
}

}  // namespace pelmoran
