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
  std::once_flag opened_;
  std::unique_ptr<XConnection> connection_;  // opened on first use, after GTK's
};

// The X key symbol of a Windows virtual-key code; 0 when it has none here.
unsigned long keysym_of(uint16_t virtual_key);

}  // namespace platform::linux_desktop
