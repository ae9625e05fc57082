/*
 * Manages the current user's login start-up entry in the registry. autostart_enabled first checks
 * the Run key for a string value of the given name, then reads the StartupApproved record of the
 * same name. set_autostart writes or removes both, Run first. Each write or remove goes through
 * write_value or delete_value, which open their own key and close it through RegKey. Registry
 * failures become host errors carrying the system's text for the status code.
 */
#include "platform/win32/autostart.h"

#include <windows.h>

#include <vector>

#include "platform/win32/owned.h"
#include "platform/win32/text.h"

namespace platform::win32 {

namespace {

constexpr wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kApprovedKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

host::Error registry_error(const std::string& what, LSTATUS status) {
  return host::fail(what + ": " + error_text(static_cast<DWORD>(status)));
}

// GetModuleFileNameW truncates a path that does not fit and returns the buffer size. So a count
// equal to the size means too small, and the buffer doubles (260, 520, 1040, ...) until the count
// comes back below it.
host::Result<std::wstring> executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return last_error("cannot read the executable's path");
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

// A missing value (or key) is success: there is nothing to remove.
host::Status delete_value(const wchar_t* key_path, const std::wstring& name) {
  HKEY raw = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_SET_VALUE, &raw);
  if (status == ERROR_FILE_NOT_FOUND) return {};
  if (status != ERROR_SUCCESS) return registry_error("cannot open the start-up key", status);
  RegKey key(raw);
  status = RegDeleteValueW(key.get(), name.c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    return registry_error("cannot remove the start-up entry", status);
  }
  return {};
}

// RegCreateKeyExW opens the key or creates it when missing, so a first write works even where the
// key was never made; an existing value is replaced.
host::Status write_value(const wchar_t* key_path, const std::wstring& name, DWORD type, const void* data,
                         DWORD size) {
  HKEY raw = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, key_path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &raw, nullptr);
  if (status != ERROR_SUCCESS) return registry_error("cannot open the start-up key", status);
  RegKey key(raw);
  status = RegSetValueExW(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  if (status != ERROR_SUCCESS) return registry_error("cannot write the start-up entry", status);
  return {};
}

}  // namespace

host::Result<bool> autostart_enabled(const std::string& name) {
  const std::wstring value = widen(name);
  // RRF_NOEXPAND lets an expandable string match without being expanded; only the value's presence
  // matters here, so no buffer is passed.
  LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, kRunKey, value.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                   nullptr, nullptr, nullptr);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return registry_error("cannot read the start-up entry", status);

  // 64 bytes is more than the 12 that set_autostart writes; a longer record makes RegGetValueW
  // fail with a status other than success, which is reported as an error.
  BYTE approval[64];
  DWORD size = sizeof approval;
  status = RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, value.c_str(), RRF_RT_REG_BINARY, nullptr, approval, &size);
  // No record, or an empty one, leaves the entry on.
  if (status == ERROR_FILE_NOT_FOUND || (status == ERROR_SUCCESS && size == 0)) return true;
  if (status != ERROR_SUCCESS) return registry_error("cannot read the start-up approval", status);
  // An even first byte means on: set_autostart writes 2, while a first byte of 3 would read as
  // switched off.
  return approval[0] % 2 == 0;
}

host::Status set_autostart(const std::string& name, bool enabled) {
  const std::wstring value = widen(name);
  if (!enabled) {
    // The Run value goes first; the approval record is removed only after that succeeded.
    if (auto removed = delete_value(kRunKey, value); !removed) return removed;
    return delete_value(kApprovedKey, value);
  }
  auto exe = executable_path();
  if (!exe) return host::fail(exe.error());
  // The quotes keep a path that contains spaces together as one program name.
  const std::wstring command = L"\"" + *exe + L"\"";
  // The size is in bytes and includes the terminating null: a 10-character command gives (10 + 1)
  // * 2 = 22.
  const DWORD bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
  if (auto written = write_value(kRunKey, value, REG_SZ, command.c_str(), bytes); !written) return written;
  // Turning it on here also overrides an earlier "off" in the system's settings.
  const BYTE approved[12] = {2};
  return write_value(kApprovedKey, value, REG_BINARY, approved, sizeof approved);
}

}  // namespace platform::win32
