#pragma once
// Windows, their processes and the window in front, in memory; every call is
// recorded and the queries named in `failing` fail.
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace platform::fake {

class FakeKeyboard final : public KeyboardInput {
 public:
  // ---- test controls ----
  uint32_t own = 4242;                      // the program's process id
  std::map<uintptr_t, uint32_t> windows;    // live window -> its process
  uintptr_t front = 0;                      // the window in front
  std::set<std::string> failing;            // "foreground_window", "window_process", "is_window", "bring_to_front"
  std::vector<std::vector<KeyStroke>> sent;  // every send, in order
  std::vector<std::string> calls;            // "send", "bring_to_front 7", ...

  void send(std::span<const KeyStroke> strokes) override {
    std::lock_guard lock(mutex_);
    calls.push_back("send");
    sent.emplace_back(strokes.begin(), strokes.end());
  }
  uintptr_t foreground_window() override {
    std::lock_guard lock(mutex_);
    calls.push_back("foreground_window");
    return failing.count("foreground_window") ? 0 : front;
  }
  uint32_t window_process(uintptr_t window) override {
    std::lock_guard lock(mutex_);
    calls.push_back("window_process " + std::to_string(window));
    auto it = windows.find(window);
    return failing.count("window_process") || it == windows.end() ? 0 : it->second;
  }
  uint32_t own_process() override { return own; }
  bool is_window(uintptr_t window) override {
    std::lock_guard lock(mutex_);
    calls.push_back("is_window " + std::to_string(window));
    return !failing.count("is_window") && windows.count(window);
  }
  void bring_to_front(uintptr_t window) override {
    std::lock_guard lock(mutex_);
    calls.push_back("bring_to_front " + std::to_string(window));
    if (!failing.count("bring_to_front") && windows.count(window)) front = window;
  }

 private:
  std::mutex mutex_;
};

}  // namespace platform::fake
