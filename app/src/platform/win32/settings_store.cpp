/*
 * Reads and writes string values under HKEY_CURRENT_USER. Key, name and data pass through widen
 * and narrow, and any failing registry status becomes the system's message text.
 */
#include "platform/win32/settings_store.h"

#include <windows.h>

#include <vector>

#include "platform/win32/text.h"

namespace platform::win32 {

namespace {

// The system's text for a registry status, as an HRESULT: a status that is
// already one stays as it is.
std::string status_text(LSTATUS status) { return hresult_text(HRESULT_FROM_WIN32(static_cast<DWORD>(status))); }

}  // namespace

// Accepts only string values. A value longer than max_units fails with the registry's status
// instead of being cut short.
host::Result<std::string> RegistrySettings::read_text(const std::string& key, const std::string& name,
                                                      size_t max_units) {
  std::vector<wchar_t> buffer(max_units, L'\0');
  DWORD size = static_cast<DWORD>(max_units * sizeof(wchar_t));
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, widen(key).c_str(), widen(name).c_str(), RRF_RT_REG_SZ,
                                      nullptr, buffer.data(), &size);
  if (status != ERROR_SUCCESS) return host::fail(status_text(status));
  // size is in bytes and includes the terminator, so 12 bytes give 5 units. A size below 2 means
  // an empty string.
  const size_t units = size < 2 ? 0 : std::min<size_t>(size / 2 - 1, max_units);
  return narrow(std::wstring_view(buffer.data(), units));
}

host::Status RegistrySettings::write_text(const std::string& key, const std::string& name, const std::string& data) {
  const std::wstring text = widen(data);
  // One extra unit for the terminating null that REG_SZ stores. RegSetKeyValueW creates the key if
  // it is missing.
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  const LSTATUS status =
      RegSetKeyValueW(HKEY_CURRENT_USER, widen(key).c_str(), widen(name).c_str(), REG_SZ, text.c_str(), bytes);
  if (status != ERROR_SUCCESS) return host::fail(status_text(status));
  return {};
}

}  // namespace platform::win32
