#include "platform/win32/winrt/hstring.h"

namespace platform::win32::winrt {

HString HString::from(std::wstring_view text) {
  HString s;
  if (!text.empty() && FAILED(WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), s.put())))
    s.h_ = nullptr;
  return s;
}

HString HString::from_utf8(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return from(wide);
}

std::wstring_view HString::view() const {
  UINT32 length = 0;
  const wchar_t* buffer = WindowsGetStringRawBuffer(h_, &length);
  if (!buffer) return {};
  return {buffer, length};
}

std::string HString::utf8() const { return utf16_to_utf8(view()); }

void HString::reset() {
  if (h_) WindowsDeleteString(std::exchange(h_, nullptr));
}

std::string utf16_to_utf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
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
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = static_cast<char16_t>(text[i]);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size()) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        put(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    put(unit >= 0xD800 && unit < 0xE000 ? char32_t{0xFFFD} : unit);
  }
  return out;
}

}  // namespace platform::win32::winrt
