#pragma once
// Windows Runtime strings (HSTRING), owned, and their conversion to and from
// the program's UTF-8.
#include <windows.h>
#include <winstring.h>

#include <string>
#include <string_view>
#include <utility>

namespace platform::win32::winrt {

class HString {
 public:
  HString() = default;
  ~HString() { reset(); }
  HString(HString&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  HString& operator=(HString&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, nullptr);
    }
    return *this;
  }
  HString(const HString&) = delete;
  HString& operator=(const HString&) = delete;

  // A copy of `text`; an empty string when the system cannot make one.
  static HString from(std::wstring_view text);
  static HString from_utf8(std::string_view text);

  HSTRING get() const { return h_; }
  // For an out parameter: releases what is held and hands out the slot.
  HSTRING* put() {
    reset();
    return &h_;
  }
  std::wstring_view view() const;
  // The text in UTF-8; a lone surrogate becomes U+FFFD.
  std::string utf8() const;
  void reset();

 private:
  HSTRING h_ = nullptr;  // null is the empty string
};

}  // namespace platform::win32::winrt
