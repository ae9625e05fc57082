#include "platform/win32/system_shell.h"

#include <windows.h>

#include <string>

#include "platform/win32/handle.h"
#include "platform/win32/text.h"

namespace platform::win32 {

namespace {

host::Result<std::wstring> system_folder() {
  wchar_t buffer[MAX_PATH];
  const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return last_error("cannot find the system folder");
  return std::wstring(buffer, n);
}

}  // namespace

host::Status SystemShell::open_text_file(const std::filesystem::path& file) {
  auto folder = system_folder();
  if (!folder) return host::fail(folder.error());
  const std::wstring notepad = *folder + L"\\notepad.exe";
  // Both paths quoted; a Windows path cannot itself contain a quote.
  std::wstring command_line = L"\"" + notepad + L"\" \"" + file.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(notepad.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return last_error("cannot start Notepad");
  }
  Handle process(started.hProcess);
  Handle thread(started.hThread);
  return {};
}

}  // namespace platform::win32
