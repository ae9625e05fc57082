/*
 * Registers global shortcuts on one window, maps a WM_HOTKEY id back to its shortcut, and detects
 * releases by polling key state on a timer. pressed starts the timer when the first shortcut
 * becomes held, and released stops it once none is, so the two share the held set. The destructor
 * kills the timer and unregisters every id.
 */
#include "platform/win32/hotkeys.h"

#include "platform/win32/text.h"

namespace platform::win32 {

namespace {

constexpr UINT kPollIntervalMs = 30;

// Only A to Z and 0 to 9 are accepted, which is what lets the character itself serve as the
// virtual-key code.
bool supported_key(char key) { return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'); }

// Letters and digits have the virtual-key code of their upper-case character.
UINT virtual_key(char key) { return static_cast<UINT>(key); }

}  // namespace

std::string shortcut_label(const host::Shortcut& s) {
  std::string out;
  if (s.ctrl) out += "Ctrl+";
  if (s.alt) out += "Alt+";
  if (s.shift) out += "Shift+";
  if (s.super) out += "Super+";
  out += s.key;
  return out;
}

HotKeys::~HotKeys() {
  KillTimer(target_, kPollTimer);
  for (const auto& [id, shortcut] : registered_) UnregisterHotKey(target_, id);
}

host::Status HotKeys::add(const host::Shortcut& shortcut) {
  const std::string label = shortcut_label(shortcut);
  if (!supported_key(shortcut.key)) return host::fail("unsupported key in shortcut " + label);
  for (const auto& [id, s] : registered_) {
    if (s == shortcut) return host::fail("shortcut " + label + " is already registered");
  }
  // MOD_NOREPEAT keeps keyboard auto-repeat from sending WM_HOTKEY again while the keys stay down.
  UINT modifiers = MOD_NOREPEAT;
  if (shortcut.ctrl) modifiers |= MOD_CONTROL;
  if (shortcut.alt) modifiers |= MOD_ALT;
  if (shortcut.shift) modifiers |= MOD_SHIFT;
  if (shortcut.super) modifiers |= MOD_WIN;
  const int id = next_id_;
  if (!RegisterHotKey(target_, id, modifiers, virtual_key(shortcut.key))) {
    // The caller names the shortcut; the text is the system's reason alone.
    return host::fail(error_text(GetLastError()));
  }
  // The id advances only after a successful registration, so a failure leaves no gap; ids start at
  // 1.
  ++next_id_;
  registered_[id] = shortcut;
  return {};
}

std::optional<host::Shortcut> HotKeys::pressed(WPARAM hotkey_id) {
  auto it = registered_.find(static_cast<int>(hotkey_id));
  if (it == registered_.end()) return std::nullopt;
  if (held_.empty()) SetTimer(target_, kPollTimer, kPollIntervalMs, nullptr);
  held_[it->first] = it->second;
  return it->second;
}

std::vector<host::Shortcut> HotKeys::released() {
  std::vector<host::Shortcut> out;
  for (auto it = held_.begin(); it != held_.end();) {
    // Only the main key is polled, with the high bit 0x8000 meaning down; releasing a modifier
    // alone leaves the shortcut held.
    if (GetAsyncKeyState(static_cast<int>(virtual_key(it->second.key))) & 0x8000) {
      ++it;
    } else {
      out.push_back(it->second);
      it = held_.erase(it);
    }
  }
  if (held_.empty()) KillTimer(target_, kPollTimer);
  return out;
}

}  // namespace platform::win32
