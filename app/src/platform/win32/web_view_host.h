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

// A page's process that failed: its renderer (ended, or unresponsive past a
// grace time: that page is loaded again) or the browser (every page is gone
// with it).
enum class PageFailure { renderer_gone, renderer_hung, browser_gone };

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
  // Loads the page again.
  virtual void reload() = 0;
};

struct WebViewRequest {
  HWND parent = nullptr;
  host::WindowOptions options;
  // The pages' stored data (local storage), shared by every window.
  std::filesystem::path data_folder;
  // A message of this window's own page, from the program's origin only.
  std::function<void(const std::string& text)> on_message;
  // The page's process failed; called from inside the web view's own event.
  std::function<void(PageFailure)> on_failure;
  // Escape pressed while the page has the keyboard, before the page hears it:
  // true when the window took the key (the page then does not get it). None:
  // every key is the page's.
  std::function<bool()> on_escape;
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
  // Why the last creation gave no web view although they can be made (the
  // web view would not start in time); none when it gave one.
  virtual std::optional<std::string> last_failure() const { return std::nullopt; }
  // Lets go of the browser behind the web views (it ended, or the program
  // does): the next creation starts a new one. Its web views are closed first.
  virtual void release() {}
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
    void reload() override {}
  };
};

}  // namespace platform::win32
