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

// A web view on its way to a window. Dropping it gives the creation up: its
// outcome is not handed over, and a web view that still arrives for it is
// closed at once.
class WebViewCreation {
 public:
  virtual ~WebViewCreation() = default;
};

// The outcome of a creation: the web view; none when it turned out that no
// web view can be made at all (WebViewFactory::unavailable() says why); or
// why this one window's could not be made.
using WebViewMade = std::function<void(host::Result<std::unique_ptr<WebView>> made)>;

class WebViewFactory {
 public:
  virtual ~WebViewFactory() = default;
  // Main thread. Starts making a web view for the request's window and
  // returns at once; `made` is called once, later, from the thread's message
  // loop (never from within this call), unless the creation is dropped first.
  // Null when no web view is made for the window (none can be made at all:
  // unavailable() says why): `made` is then never called.
  virtual std::unique_ptr<WebViewCreation> create(const WebViewRequest& request, WebViewMade made) = 0;
  // Why no web view can be made, once a creation has found out; none before
  // that, and none while they can be made.
  virtual std::optional<std::string> unavailable() const { return std::nullopt; }
  // Lets go of the browser behind the web views (it ended, or the program
  // does), and of one being started: the next creation starts a new one. The
  // owners of its web views and creations drop them.
  virtual void release() {}
};

// Plain windows with no page, for the tests of the window layer: they run
// where no web view exists.
class NoWebViews final : public WebViewFactory {
 public:
  std::unique_ptr<WebViewCreation> create(const WebViewRequest&, WebViewMade) override { return nullptr; }
};

}  // namespace platform::win32
