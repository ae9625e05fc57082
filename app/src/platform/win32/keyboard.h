#pragma once
// Synthetic keystrokes with SendInput and the foreground window.
#include <windows.h>

#include <vector>

#include "platform/keyboard.h"

namespace platform::win32 {

// The SendInput records of the strokes: virtual keys, or with `unicode` the
// code unit as the scan code with KEYEVENTF_UNICODE.
std::vector<INPUT> input_records(std::span<const KeyStroke> strokes);

class SystemKeyboard final : public KeyboardInput {
 public:
  void send(std::span<const KeyStroke> strokes) override;
  uintptr_t foreground_window() override;
  uint32_t window_process(uintptr_t window) override;
  uint32_t own_process() override;
  bool is_window(uintptr_t window) override;
  void bring_to_front(uintptr_t window) override;
};

}  // namespace platform::win32
