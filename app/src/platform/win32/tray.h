#pragma once
// The notification-area icon with its popup menu, served by a hidden window
// of its own. A shell that refuses the icon (not started yet at logon, or
// restarting) does not fail the tray: the icon is added when the shell
// announces itself or a retry timer fires (host/tray_presence.h).
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/backend.h"
#include "host/tray_presence.h"
#include "platform/win32/hidden_window.h"
#include "platform/win32/owned.h"

namespace platform::win32 {

class Tray {
 public:
  struct Handlers {
    std::function<void(const std::string& item_id)> menu;
    std::function<void(host::TrayIconEvent, host::MouseButton, bool button_up)> icon;
    // The shell's Shell_NotifyIconW when empty; tests stand in for it.
    std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)> shell;
  };

  // Fails only when the tray's window, icon or menu cannot be made.
  static host::Result<std::unique_ptr<Tray>> create(const host::TrayIconSpec& spec, Handlers handlers);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  host::Status set_menu(const std::vector<host::TrayMenuItem>& items);
  HWND hwnd() const { return window_ ? window_->hwnd() : nullptr; }
  // Whether the icon is in the notification area now.
  bool icon_shown() const { return presence_ && presence_->shown(); }

  static constexpr UINT_PTR kRetryTimer = 1;

 private:
  explicit Tray(Handlers handlers) : handlers_(std::move(handlers)) {}
  std::optional<LRESULT> on_message(UINT message, WPARAM wparam, LPARAM lparam);
  NOTIFYICONDATAW icon_data() const;
  bool notify(DWORD message);
  host::Status load_icon();
  void on_icon_message(UINT mouse_message);
  void open_menu();

  Handlers handlers_;
  host::TrayIconSpec spec_;
  UINT taskbar_created_ = 0;
  IconHandle icon_;
  MenuHandle menu_;
  std::vector<std::string> menu_ids_;  // menu command n is menu_ids_[n - 1]
  std::unique_ptr<HiddenWindow> window_;
  std::unique_ptr<host::TrayPresence> presence_;
};

}  // namespace platform::win32
