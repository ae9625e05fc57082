#include "platform/win32/system_shell.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/win32/com.h"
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

// The "open" verb of the shell on a URL or a folder.
host::Status shell_open(const std::wstring& target, const std::string& what) {
  // Some shell handlers need an apartment; a thread already in one keeps it.
  ComApartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return last_error("cannot open " + what);
  return {};
}

// Starts `program` (a full path) with one quoted argument; does not wait for it.
host::Status start_with_argument(const std::wstring& program, const std::wstring& argument, const std::string& what) {
  // Both paths quoted; a Windows path cannot itself contain a quote.
  std::wstring command_line = L"\"" + program + L"\" \"" + argument + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return last_error("cannot start " + what);
  }
  Handle process(started.hProcess);
  Handle thread(started.hThread);
  return {};
}

}  // namespace

host::Status SystemShell::open_text_file(const std::filesystem::path& file) {
  auto folder = system_folder();
  if (!folder) return host::fail(folder.error());
  return start_with_argument(*folder + L"\\notepad.exe", file.wstring(), "Notepad");
}

host::Status SystemShell::open_url(const std::string& url) {
  // Only web addresses: anything else could name a program or a file to run.
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
    return host::fail("not a web address: " + url);
  }
  return shell_open(widen(url), "the address");
}

host::Status SystemShell::open_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return host::fail("not a folder: " + narrow(folder.wstring()));
  // Explorer by its full path in the Windows folder, never found by a search.
  wchar_t buffer[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return last_error("cannot find the Windows folder");
  return start_with_argument(std::wstring(buffer, n) + L"\\explorer.exe", folder.wstring(), "Explorer");
}

host::Status SystemShell::move_to_trash(const std::filesystem::path& file) {
  const std::wstring path = std::filesystem::absolute(file).wstring();
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
    return last_error("cannot move " + narrow(path) + " to the Recycle Bin");
  }
  // The shell's operation wants an apartment; a thread already in one keeps it.
  ComApartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // The list of paths ends with an empty one.
  const std::wstring from = path + L'\0';
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  // Undo: into the Recycle Bin. A drive without one deletes it outright,
  // which the shell does without asking when told not to ask.
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  const int result = SHFileOperationW(&operation);
  if (result != 0 || operation.fAnyOperationsAborted) {
    return host::fail("cannot move " + narrow(path) + " to the Recycle Bin (shell error " + std::to_string(result) + ")");
  }
  return {};
}

}  // namespace platform::win32
