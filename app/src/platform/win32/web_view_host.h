#pragma once
// What draws a window's page: its web view, made by the factory the backend
// was given (WebView2 in the program, see webview2/web_view2.h).
#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/result.h"
#include "host/window_options.h"

namespace platform::win32 {

class WebView {
 public:
  virtual ~WebView() = default;
  // The parent's client area changed size.
  virtual void fit_to_parent() = 0;
  // The parent moved on the screen.
  virtual void parent_moved() = 0;
  // Keyboard focus goes into the page.
  virtual void focus() = 0;
  // JSON text for the page; dropped while no page is loaded.
  virtual void post(const std::string& json) = 0;
};

struct WebViewRequest {
  HWND parent = nullptr;
  host::WindowOptions options;
  // The pages' stored data (local storage), shared by every window.
  std::filesystem::path data_folder;
  // A message of this window's own page, from the program's origin only.
  std::function<void(const std::string& text)> on_message;
};

class WebViewFactory {
 public:
  virtual ~WebViewFactory() = default;
  // Main thread. May dispatch the thread's messages while it waits. Null when
  // no web view can be made at all (unavailable() says why): the window then
  // goes without its page. An error belongs to this one window.
  virtual host::Result<std::unique_ptr<WebView>> create(const WebViewRequest& request) = 0;
  // Why no web view can be made, once a creation has found out; none before
  // that, and none while they can be made.
  virtual std::optional<std::string> unavailable() const { return std::nullopt; }
};

// Plain windows with no page, for the tests of the window layer: they run
// where no web view exists.
class NoWebViews final : public WebViewFactory {
 public:
  host::Result<std::unique_ptr<WebView>> create(const WebViewRequest&) override {
    return std::unique_ptr<WebView>(std::make_unique<Blank>());
  }

 private:
  class Blank final : public WebView {
   public:
    void fit_to_parent() override {}
    void parent_moved() override {}
    void focus() override {}
    void post(const std::string&) override {}
  };
};

}  // namespace platform::win32
