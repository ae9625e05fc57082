#include "platform/win32/single_instance.h"

#include "platform/win32/text.h"

namespace platform::win32 {

namespace {

constexpr ULONG_PTR kSecondInstanceTag = 0x504C4D31;  // "PLM1"
constexpr UINT kTellTimeoutMs = 5000;

void tell_running_instance(HWND own_window, const wchar_t* window_class, const std::string& identifier) {
  const std::wstring title = widen(identifier);
  HWND other = nullptr;
  while ((other = FindWindowExW(HWND_MESSAGE, other, window_class, title.c_str())) == own_window) {
  }
  if (!other) return;  // it is starting or ending: nothing to tell
  DWORD process = 0;
  GetWindowThreadProcessId(other, &process);
  AllowSetForegroundWindow(process);  // it may bring its window forward
  COPYDATASTRUCT data{};
  data.dwData = kSecondInstanceTag;
  data.cbData = static_cast<DWORD>(identifier.size());
  data.lpData = const_cast<char*>(identifier.data());
  SendMessageTimeoutW(other, WM_COPYDATA, reinterpret_cast<WPARAM>(own_window), reinterpret_cast<LPARAM>(&data),
                      SMTO_ABORTIFHUNG, kTellTimeoutMs, nullptr);
}

}  // namespace

Handle claim_single_instance(HWND own_window, const wchar_t* window_class, const std::string& identifier) {
  // Titled before the mutex exists, so whoever finds the mutex also finds a window.
  SetWindowTextW(own_window, widen(identifier).c_str());
  Handle mutex(CreateMutexW(nullptr, FALSE, widen("Local\\" + identifier).c_str()));
  const DWORD error = GetLastError();
  if (mutex && error != ERROR_ALREADY_EXISTS) {
    // Only WM_COPYDATA, and its text is checked before anything is done for it.
    change_message_filter(own_window, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
    return mutex;
  }
  SetWindowTextW(own_window, L"");
  tell_running_instance(own_window, window_class, identifier);
  return Handle();
}

bool is_second_instance_message(const COPYDATASTRUCT& data, const std::string& identifier) {
  return data.dwData == kSecondInstanceTag && data.cbData == identifier.size() &&
         (identifier.empty() || std::string(static_cast<const char*>(data.lpData), data.cbData) == identifier);
}

}  // namespace platform::win32
