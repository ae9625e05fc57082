#pragma once
// The notification-area icon with its popup menu, served by a hidden window
// of its own.
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/backend.h"
#include "platform/win32/hidden_window.h"
#include "platform/win32/owned.h"

namespace platform::win32 {

class Tray {
 public:
  struct Handlers {
    std::function<void(const std::string& item_id)> menu;
    std::function<void(host::TrayIconEvent, host::MouseButton, bool button_up)> icon;
  };

  static host::Result<std::unique_ptr<Tray>> create(const host::TrayIconSpec& spec, Handlers handlers);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  host::Status set_menu(const std::vector<host::TrayMenuItem>& items);
  HWND hwnd() const { return window_ ? window_->hwnd() : nullptr; }

 private:
  explicit Tray(Handlers handlers) : handlers_(std::move(handlers)) {}
  std::optional<LRESULT> on_message(UINT message, WPARAM wparam, LPARAM lparam);
  NOTIFYICONDATAW icon_data() const;
  host::Status add_icon();
  void on_icon_message(UINT mouse_message);
  void open_menu();

  Handlers handlers_;
  host::TrayIconSpec spec_;
  UINT taskbar_created_ = 0;
  IconHandle own_icon_;
  HICON icon_ = nullptr;  // own_icon_, or the system's shared default
  MenuHandle menu_;
  std::vector<std::string> menu_ids_;  // menu command n is menu_ids_[n - 1]
  bool added_ = false;
  std::unique_ptr<HiddenWindow> window_;
};

}  // namespace platform::win32
