#pragma once
// Where a window's web view lives. For now the windows are plain Win32
// windows: this holds the page a window was created for and ignores
// messages. The WebView2 controller will be created, sized and fed here.
#include <windows.h>

#include <string>

namespace platform::win32 {

class WebViewHost {
 public:
  WebViewHost(HWND parent, std::string page, bool transparent)
      : parent_(parent), page_(std::move(page)), transparent_(transparent) {}

  const std::string& page() const { return page_; }
  // The parent's client area changed.
  void fit_to_parent() {}
  // JSON text for the page; dropped until a web view exists.
  void post(const std::string&) {}

 private:
  [[maybe_unused]] HWND parent_;
  std::string page_;
  [[maybe_unused]] bool transparent_;
};

}  // namespace platform::win32
