#pragma once
// Synthetic keystrokes through XTest, and the active window as the window
// manager reports it (EWMH).
#include <memory>
#include <mutex>

#include "platform/keyboard.h"
#include "platform/linux/x_connection.h"

namespace platform::linux_desktop {

class XKeyboard final : public KeyboardInput {
 public:
  void send(std::span<const KeyStroke> strokes) override;
  uintptr_t foreground_window() override;
  uint32_t window_process(uintptr_t window) override;
  uint32_t own_process() override;
  bool is_window(uintptr_t window) override;
  void bring_to_front(uintptr_t window) override;

 private:
  XConnection& x();
  // Types one character given as a Unicode key record (`up` releases it).
  void unicode_key(Display* d, char32_t c, bool up);
  char16_t high_surrogate_ = 0;  // the first half of a pair, until its second
  unsigned char spare_ = 0;      // a key without symbols, borrowed for other characters
  bool spare_looked_up_ = false;
  struct Pressed {
    unsigned char code = 0;
    bool shift = false;
  };
  Pressed pressed_;
  std::once_flag opened_;
  std::unique_ptr<XConnection> connection_;  // opened on first use, after GTK's
};

// The X key symbol of a Windows virtual-key code; 0 when it has none here.
unsigned long keysym_of(uint16_t virtual_key);

}  // namespace platform::linux_desktop
