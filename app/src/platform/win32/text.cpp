/*
 * Converts between UTF-8 and UTF-16 and turns system error codes into text. widen uses the system
 * converter. narrow encodes by hand, so an unpaired surrogate can be replaced or can make the
 * whole result empty. Both error helpers trim the trailing line break and spaces from
 * FormatMessageW's text before the code is appended.
 */
#include "platform/win32/text.h"

#include <cstdio>

namespace platform::win32 {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The first call, with no buffer, returns the length needed in UTF-16 units; the second call
  // fills a string of exactly that size.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view utf16, IllFormed ill_formed) {
  std::string out;
  out.reserve(utf16.size());
  auto put = [&](char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  for (size_t i = 0; i < utf16.size(); ++i) {
    // The cast through char16_t reads each unit as unsigned 0 to 0xFFFF, whatever the signedness
    // of wchar_t.
    const char32_t unit = static_cast<char16_t>(utf16[i]);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < utf16.size()) {
      const char32_t low = static_cast<char16_t>(utf16[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        // A high and a low surrogate combine into one code point: D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600, which is written as four UTF-8 bytes.
        put(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // This is reached by a lone low surrogate, or by a high surrogate that is not followed by a
    // low one, including a high surrogate in the last position.
    if (unit >= 0xD800 && unit < 0xE000) {
      if (ill_formed == IllFormed::empty) return {};
      put(0xFFFD);
    } else {
      put(unit);
    }
  }
  return out;
}

std::string error_text(DWORD code) {
  wchar_t buffer[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                           static_cast<DWORD>(std::size(buffer)), nullptr);
  while (n > 0 && (buffer[n - 1] == L'\r' || buffer[n - 1] == L'\n' || buffer[n - 1] == L' ')) --n;
  std::string message = n > 0 ? narrow(std::wstring_view(buffer, n)) : "Unknown error";
  return message + " (os error " + std::to_string(code) + ")";
}

std::string hresult_text(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  wchar_t buffer[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(hr),
                           0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  while (n > 0 && (buffer[n - 1] == L'\r' || buffer[n - 1] == L'\n' || buffer[n - 1] == L' ')) --n;
  if (n == 0) return code;
  return narrow(std::wstring_view(buffer, n)) + " (" + code + ")";
}

host::Error last_error(const std::string& what) {
  DWORD code = GetLastError();
  return host::fail(what + ": " + error_text(code));
}

}  // namespace platform::win32
