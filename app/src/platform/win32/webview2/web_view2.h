#pragma once
// A window's page in a WebView2 controller sized to the window's client area.
// The page comes from the program's origin (page_origin.h), answered from the
// embedded assets; navigation elsewhere (of the page or of a frame in it), new
// windows, downloads and permission requests are refused; messages are taken
// from the program's origin only. The web view behaves as a part of an
// application: no browser keys (print, find, reload), no zoom, no swipe
// navigation. A process of it that fails is reported to the window: a
// renderer that ended at once, one that stopped answering only when it stays
// so for a grace time (unresponsive_renderer.h). Where the window asks for it,
// Escape is offered to the window before the page hears it.
#include <memory>

#include "platform/clock.h"
#include "platform/win32/com.h"
#include "platform/win32/web_view_host.h"
#include "platform/win32/webview2/abi.h"
#include "platform/win32/webview2/environment.h"

namespace platform::win32::webview2 {

class WebView2 final : public WebView {
 public:
  // Configures a new controller for the request's window; its page is not
  // opened yet.
  static host::Result<std::unique_ptr<WebView2>> create(ComPtr<ICoreWebView2Environment> environment,
                                                        ComPtr<ICoreWebView2Controller> controller,
                                                        const WebViewRequest& request, Clock& clock);
  ~WebView2() override;
  WebView2(const WebView2&) = delete;
  WebView2& operator=(const WebView2&) = delete;

  // The page interface goes in before the page's first script: `added` hears
  // when the runtime has taken it (from the thread's loop), and only then is
  // the page opened.
  host::Status add_page_interface(const std::string& label, std::function<void(HRESULT)> added);
  host::Status open(const std::string& page);

  // While this view lives, it counts in `live`.
  void count_in(std::shared_ptr<int> live);

  void fit_to_parent() override;
  void parent_moved() override;
  void focus() override;
  void post(const std::string& json) override;
  void reload() override;

 private:
  WebView2(HWND parent, ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> web_view)
      : parent_(parent), controller_(std::move(controller)), web_view_(std::move(web_view)) {}
  host::Status configure(ComPtr<ICoreWebView2Environment> environment, const WebViewRequest& request, Clock& clock);

  HWND parent_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> web_view_;
  std::shared_ptr<int> counted_in_;
};

// The factory of the program's windows: one environment for all of them.
// Without a runtime every window goes without its page, and the runtime is
// not sought again. Each window's web view is made in steps, each continued
// from the runtime's answer: the environment (shared), the controller, the
// page interface, then the page. An environment or a controller that would
// not start is tried again after growing waits; one that still would not
// start leaves that one window without its page, with why.
class WebView2Views final : public WebViewFactory {
 public:
  // `clock` times how long a renderer stays unresponsive.
  explicit WebView2Views(RuntimeRoots roots, Retry retry = {}, Clock& clock = system_clock())
      : environment_(std::move(roots), retry), retry_(retry), clock_(clock) {}
  std::unique_ptr<WebViewCreation> create(const WebViewRequest& request, WebViewMade made) override;
  std::optional<std::string> unavailable() const override { return environment_.failure(); }
  void release() override { environment_.release(); }

 private:
  class Creation;

  Environment environment_;
  Retry retry_;
  Clock& clock_;
  // The web views made and not yet closed. A browser that ends tells them;
  // with none, nothing hears of it.
  std::shared_ptr<int> live_views_ = std::make_shared<int>(0);
};

}  // namespace platform::win32::webview2
