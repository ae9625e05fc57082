#pragma once
// Global shortcuts through RegisterHotKey on a window of this thread. The
// system reports only the press; the release is found by polling the key
// state on a short timer while a shortcut is held.
#include <windows.h>

#include <map>
#include <optional>
#include <vector>

#include "host/backend.h"

namespace platform::win32 {

class HotKeys {
 public:
  static constexpr UINT_PTR kPollTimer = 0x484B;  // WM_TIMER id on the target window

  explicit HotKeys(HWND target) : target_(target) {}
  ~HotKeys();
  HotKeys(const HotKeys&) = delete;
  HotKeys& operator=(const HotKeys&) = delete;

  host::Status add(const host::Shortcut& shortcut);
  // WM_HOTKEY: the shortcut that was pressed, if it is one of ours.
  std::optional<host::Shortcut> pressed(WPARAM hotkey_id);
  // WM_TIMER kPollTimer: the held shortcuts whose key is now up.
  std::vector<host::Shortcut> released();

 private:
  HWND target_;
  std::map<int, host::Shortcut> registered_;  // hotkey id -> shortcut
  std::map<int, host::Shortcut> held_;
  int next_id_ = 1;
};

// "Ctrl+Alt+K"
std::string shortcut_label(const host::Shortcut& shortcut);

}  // namespace platform::win32
