#include "platform/win32/settings_store.h"

#include <windows.h>

#include <vector>

#include "platform/win32/text.h"

namespace platform::win32 {

namespace {

// The system's text for a registry status, as an HRESULT: a status that is
// already one stays as it is.
std::string status_text(LSTATUS status) { return hresult_text(HRESULT_FROM_WIN32(static_cast<DWORD>(status))); }

// UTF-16 to UTF-8 with every unpaired surrogate replaced by U+FFFD.
std::string decode_units(const wchar_t* units, size_t count) {
  std::wstring clean(units, count);
  for (size_t i = 0; i < clean.size(); ++i) {
    const wchar_t c = clean[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < clean.size() && clean[i + 1] >= 0xDC00 && clean[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      clean[i] = 0xFFFD;
    }
  }
  return narrow(clean);
}

}  // namespace

host::Result<std::string> RegistrySettings::read_text(const std::string& key, const std::string& name,
                                                      size_t max_units) {
  std::vector<wchar_t> buffer(max_units, L'\0');
  DWORD size = static_cast<DWORD>(max_units * sizeof(wchar_t));
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, widen(key).c_str(), widen(name).c_str(), RRF_RT_REG_SZ,
                                      nullptr, buffer.data(), &size);
  if (status != ERROR_SUCCESS) return host::fail(status_text(status));
  const size_t units = size < 2 ? 0 : std::min<size_t>(size / 2 - 1, max_units);
  return decode_units(buffer.data(), units);
}

host::Status RegistrySettings::write_text(const std::string& key, const std::string& name, const std::string& data) {
  const std::wstring text = widen(data);
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  const LSTATUS status =
      RegSetKeyValueW(HKEY_CURRENT_USER, widen(key).c_str(), widen(name).c_str(), REG_SZ, text.c_str(), bytes);
  if (status != ERROR_SUCCESS) return host::fail(status_text(status));
  return {};
}

}  // namespace platform::win32
