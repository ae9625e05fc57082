#pragma once
// Synthetic keystrokes and the window they go to. Window handles are the
// system's (HWND, X window id), 0 for none; callable from any thread.
#include <cstdint>
#include <span>

namespace platform {

// One key press or release, by Windows virtual-key code (VK_CONTROL 17,
// VK_MENU 18, 'V' 86, ...); other systems map the codes to their own keys.
// With `unicode`, `key` is a UTF-16 code unit to type as text instead (a
// character outside the BMP is its two surrogates, each pressed and released).
struct KeyStroke {
  uint16_t key = 0;
  bool up = false;
  bool unicode = false;
  bool operator==(const KeyStroke&) const = default;
};

class KeyboardInput {
 public:
  virtual ~KeyboardInput() = default;
  // Sends the strokes in order as one synthetic input call; not checked.
  virtual void send(std::span<const KeyStroke> strokes) = 0;
  // The window in front (with the keyboard focus), 0 when none.
  virtual uintptr_t foreground_window() = 0;
  // The id of the process owning a window, 0 when it cannot be told.
  virtual uint32_t window_process(uintptr_t window) = 0;
  // The program's own process id.
  virtual uint32_t own_process() = 0;
  // Whether the handle names a window that still exists.
  virtual bool is_window(uintptr_t window) = 0;
  // Asks the system to bring the window to the front; not checked.
  virtual void bring_to_front(uintptr_t window) = 0;
};

}  // namespace platform
