#include "platform/win32/notice.h"

#include <windows.h>

#include <system_error>
#include <thread>

#include "platform/win32/text.h"

namespace platform::win32 {

void show_notice(const std::string& title, const std::string& text) {
  try {
    std::thread([title = widen(title), text = widen(text)] {
      MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONWARNING | MB_TOPMOST);
    }).detach();
  } catch (const std::system_error&) {
    // No thread for it: the notice is dropped rather than the program held up.
  }
}

}  // namespace platform::win32
