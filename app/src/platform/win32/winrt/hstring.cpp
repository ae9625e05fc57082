/*
 * Creates, reads and frees the HSTRING that an HString owns, converting to and from UTF-8 through
 * the program's wide-text helpers.
 */
#include "platform/win32/winrt/hstring.h"

#include "platform/win32/text.h"

namespace platform::win32::winrt {

HString HString::from(std::wstring_view text) {
  HString s;
  // On failure the handle is set back to null, the empty string, rather than keeping whatever the
  // call left in the slot.
  if (!text.empty() && FAILED(WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), s.put())))
    s.h_ = nullptr;
  return s;
}

HString HString::from_utf8(std::string_view text) { return from(widen(text)); }

std::wstring_view HString::view() const {
  UINT32 length = 0;
  const wchar_t* buffer = WindowsGetStringRawBuffer(h_, &length);
  if (!buffer) return {};
  return {buffer, length};
}

std::string HString::utf8() const { return narrow(view()); }

void HString::reset() {
  if (h_) WindowsDeleteString(std::exchange(h_, nullptr));
}

}  // namespace platform::win32::winrt
