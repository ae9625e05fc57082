#pragma once
// A window that is never shown, used to receive messages: message-only for the
// dispatcher, top-level for the tray (only top-level windows get the
// broadcast that the taskbar was re-created).
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "host/result.h"
#include "platform/win32/owned.h"

namespace platform::win32 {

class HiddenWindow {
 public:
  // nullopt: the message is left to DefWindowProcW.
  using Handler = std::function<std::optional<LRESULT>(UINT message, WPARAM wparam, LPARAM lparam)>;
  enum class Kind { message_only, top_level };

  static host::Result<std::unique_ptr<HiddenWindow>> create(const wchar_t* class_name, Kind kind, Handler handler);
  ~HiddenWindow() = default;
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;

  HWND hwnd() const { return window_.get(); }

 private:
  explicit HiddenWindow(Handler handler) : handler_(std::move(handler)) {}
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  Handler handler_;
  WindowHandle window_;  // last: destroyed first, while the handler still exists
};

}  // namespace platform::win32
