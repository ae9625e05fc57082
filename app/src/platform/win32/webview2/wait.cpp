#include "platform/win32/webview2/wait.h"

#include <windows.h>

#include "platform/win32/text.h"

namespace platform::win32::webview2 {

host::Status pump_until(const std::function<bool()>& done) {
  while (!done()) {
    MSG message{};
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) return last_error("cannot wait for the web view");
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return host::fail("the program is ending");
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return {};
}

}  // namespace platform::win32::webview2
