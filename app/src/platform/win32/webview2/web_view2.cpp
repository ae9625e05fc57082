#include "platform/win32/webview2/web_view2.h"

#include <shlwapi.h>

#include "host/assets.h"
#include "platform/win32/owned.h"
#include "platform/win32/text.h"
#include "platform/win32/webview2/callback.h"
#include "platform/win32/webview2/page_origin.h"
#include "platform/win32/webview2/unresponsive_renderer.h"

namespace platform::win32::webview2 {

namespace {

#ifdef NDEBUG
constexpr BOOL kDevTools = FALSE;
#else
constexpr BOOL kDevTools = TRUE;
#endif

host::Status check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return {};
  return host::fail(std::string("cannot ") + what + ": " + hresult_text(hr));
}

// A text the runtime hands out (freed here), as UTF-8; empty when the call fails.
template <class Get>
std::string take_text(Get get) {
  LPWSTR raw = nullptr;
  const HRESULT hr = get(&raw);
  CoTaskString text(raw);
  if (FAILED(hr) || !text) return {};
  return narrow(text.get());
}

// A transparent window's page, and a page over the window's own picture,
// show what is beneath them until they paint.
bool starts_transparent(const host::WindowOptions& options) { return options.transparent || options.backdrop; }

// Starts a controller for `parent`, letting this process see the page's input
// first where the runtime offers it: a click in the page then counts as this
// process's input, and the window it opens may take the foreground. A
// controller whose page starts transparent is told so where the runtime lets
// it be told.
HRESULT start_controller_for(ICoreWebView2Environment& environment, HWND parent, bool transparent,
                         ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* completed) {
  ComPtr<ICoreWebView2Environment> self = ComPtr<ICoreWebView2Environment>::retain(&environment);
  if (auto environment10 = self.as<ICoreWebView2Environment10>()) {
    ComPtr<ICoreWebView2ControllerOptions> options;
    if (SUCCEEDED(environment10->CreateCoreWebView2ControllerOptions(options.put())) && options) {
      if (auto options3 = options.as<ICoreWebView2ControllerOptions3>(); options3 && transparent) {
        (void)options3->put_DefaultBackgroundColor(Color{0, 0, 0, 0});
      }
      if (auto options4 = options.as<ICoreWebView2ControllerOptions4>()) {
        (void)options4->put_AllowHostInputProcessing(TRUE);
      }
      return environment10->CreateCoreWebView2ControllerWithOptions(parent, options.get(), completed);
    }
  }
  return environment.CreateCoreWebView2Controller(parent, completed);
}

// Answers a request to the program's origin from the embedded assets.
HRESULT answer_request(ICoreWebView2Environment& environment, ICoreWebView2WebResourceRequestedEventArgs& args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  HRESULT hr = args.get_Request(request.put());
  if (FAILED(hr)) return hr;
  const std::string uri = take_text([&](LPWSTR* out) { return request->get_Uri(out); });
  const PageResponse page = page_response(uri);
  auto body = ComPtr<IStream>::adopt(
      SHCreateMemStream(reinterpret_cast<const BYTE*>(page.body.data()), static_cast<UINT>(page.body.size())));
  if (!body) return E_OUTOFMEMORY;
  ComPtr<ICoreWebView2WebResourceResponse> response;
  hr = environment.CreateWebResourceResponse(body.get(), page.status, widen(page.reason).c_str(),
                                             widen(page.headers).c_str(), response.put());
  if (FAILED(hr)) return hr;
  return args.put_Response(response.get());
}

}  // namespace

// One window's web view on its way. The runtime's answers come to it through
// handlers that hold it weakly: dropped, it is gone for them, and a
// controller that still arrives is closed.
class WebView2Views::Creation final : public std::enable_shared_from_this<Creation> {
 public:
  Creation(WebView2Views& views, const WebViewRequest& request, WebViewMade made)
      : views_(views), request_(request), made_(std::move(made)), wait_(views.retry_.first_wait) {}

  void start() {
    views_.environment_.get(request_.data_folder,
                            [self = weak_from_this()](const host::Result<ComPtr<ICoreWebView2Environment>>& got) {
                              if (auto creation = self.lock()) creation->with_environment(got);
                            });
  }

 private:
  void with_environment(const host::Result<ComPtr<ICoreWebView2Environment>>& got) {
    if (!got) {
      // No runtime after all (kept, see unavailable()): no page, and nothing to report.
      if (views_.unavailable()) return end_later(std::unique_ptr<WebView>());
      return end_later(host::fail(got.error()));
    }
    environment_ = *got;
    start_controller();
  }

  void start_controller() {
    ++tried_;
    auto completed = Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::make(
        [self = weak_from_this()](HRESULT result, ICoreWebView2Controller* controller) {
          auto made = ComPtr<ICoreWebView2Controller>::retain(controller);
          if (auto creation = self.lock()) {
            creation->with_controller(result, std::move(made));
          } else if (made) {
            made->Close();
          }
          return S_OK;
        });
    const HRESULT hr =
        start_controller_for(*environment_.get(), request_.parent, starts_transparent(request_.options), completed.get());
    if (FAILED(hr)) retry_or_fail("cannot create the web view: " + hresult_text(hr));
  }

  void with_controller(HRESULT result, ComPtr<ICoreWebView2Controller> controller) {
    if (FAILED(result)) return retry_or_fail("cannot create the web view: " + hresult_text(result));
    if (!controller) return retry_or_fail("cannot create the web view: the runtime gave no controller");
    auto view = WebView2::create(environment_, std::move(controller), request_, views_.clock_);
    if (!view) return end_later(host::fail(view.error()));
    view_ = std::move(*view);
    auto added = view_->add_page_interface(request_.options.label, [self = weak_from_this()](HRESULT taken) {
      if (auto creation = self.lock()) creation->with_page_interface(taken);
    });
    if (!added) {
      view_.reset();
      end_later(host::fail(added.error()));
    }
  }

  void with_page_interface(HRESULT result) {
    if (!view_) return;
    if (auto s = check(result, "add the page interface"); !s) {
      view_.reset();
      return end_later(host::fail(s.error()));
    }
    if (auto opened = view_->open(request_.options.page); !opened) {
      view_.reset();
      return end_later(host::fail(opened.error()));
    }
    view_->count_in(views_.live_views_);
    end(std::unique_ptr<WebView>(std::move(view_)));
  }

  // The next try asks for the environment again: with no web view of its own
  // left to hear of it, the one that failed may belong to a browser that has
  // ended.
  void retry_or_fail(std::string error) {
    if (tried_ >= views_.retry_.attempts) return end_later(host::fail(std::move(error)));
    timer_ = OneShotTimer(wait_, [this] {
      if (*views_.live_views_ == 0) views_.environment_.forget(environment_.get());
      environment_.reset();
      start();
    });
    wait_ *= 2;
  }

  // An outcome reached on the way may come within create(): it is handed
  // over from the loop.
  void end_later(host::Result<std::unique_ptr<WebView>> outcome) {
    outcome_.emplace(std::move(outcome));
    timer_ = OneShotTimer(std::chrono::milliseconds(0), [this] { end(std::move(*outcome_)); });
  }

  // The last this creation does: the owner may drop it from within `made`.
  void end(host::Result<std::unique_ptr<WebView>> outcome) {
    if (auto made = std::exchange(made_, nullptr)) made(std::move(outcome));
  }

  WebView2Views& views_;
  const WebViewRequest request_;
  WebViewMade made_;
  int tried_ = 0;
  std::chrono::milliseconds wait_;
  OneShotTimer timer_;
  ComPtr<ICoreWebView2Environment> environment_;
  std::unique_ptr<WebView2> view_;  // set up, until its page interface is in place
  std::optional<host::Result<std::unique_ptr<WebView>>> outcome_;
};

namespace {

// The caller's hold on a creation: the only one that keeps it.
class Held final : public WebViewCreation {
 public:
  explicit Held(std::shared_ptr<void> creation) : creation_(std::move(creation)) {}

 private:
  std::shared_ptr<void> creation_;
};

}  // namespace

std::unique_ptr<WebViewCreation> WebView2Views::create(const WebViewRequest& request, WebViewMade made) {
  if (!environment_.has_runtime()) return nullptr;
  auto creation = std::make_shared<Creation>(*this, request, std::move(made));
  creation->start();
  return std::make_unique<Held>(std::move(creation));
}

host::Result<std::unique_ptr<WebView2>> WebView2::create(ComPtr<ICoreWebView2Environment> environment,
                                                         ComPtr<ICoreWebView2Controller> controller,
                                                         const WebViewRequest& request, Clock& clock) {
  // From here the controller is closed when the view goes, also on failure.
  std::unique_ptr<WebView2> view(new WebView2(request.parent, std::move(controller), nullptr));
  if (auto got = check(view->controller_->get_CoreWebView2(view->web_view_.put()), "reach the web view"); !got) {
    return host::fail(got.error());
  }
  if (auto configured = view->configure(environment, request, clock); !configured) return host::fail(configured.error());
  return view;
}

host::Status WebView2::configure(ComPtr<ICoreWebView2Environment> environment, const WebViewRequest& request,
                                 Clock& clock) {
  ComPtr<ICoreWebView2Settings> settings;
  if (auto s = check(web_view_->get_Settings(settings.put()), "read the web view's settings"); !s) return s;
  const std::pair<HRESULT, const char*> changes[] = {
      {settings->put_AreDevToolsEnabled(kDevTools), "set the developer tools"},
      {settings->put_AreDefaultContextMenusEnabled(FALSE), "turn off the default context menus"},
      {settings->put_IsStatusBarEnabled(FALSE), "turn off the status bar"},
      {settings->put_IsZoomControlEnabled(FALSE), "turn off zooming"},
      {settings->put_AreHostObjectsAllowed(FALSE), "turn off host objects"},
  };
  for (const auto& [hr, what] : changes) {
    if (auto s = check(hr, what); !s) return s;
  }
  // Settings of later runtimes; an older one goes without them.
  if (auto settings3 = settings.as<ICoreWebView2Settings3>()) {
    if (auto s = check(settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE), "turn off the browser keys"); !s) {
      return s;
    }
  }
  if (auto settings5 = settings.as<ICoreWebView2Settings5>()) {
    if (auto s = check(settings5->put_IsPinchZoomEnabled(FALSE), "turn off pinch zoom"); !s) return s;
  }
  if (auto settings6 = settings.as<ICoreWebView2Settings6>()) {
    if (auto s = check(settings6->put_IsSwipeNavigationEnabled(FALSE), "turn off swipe navigation"); !s) return s;
  }

  if (starts_transparent(request.options)) {
    auto controller2 = controller_.as<ICoreWebView2Controller2>();
    if (!controller2) return host::fail("cannot make the page background transparent: the WebView2 runtime is too old");
    if (auto s = check(controller2->put_DefaultBackgroundColor(Color{0, 0, 0, 0}),
                       "make the page background transparent");
        !s) {
      return s;
    }
  }
  fit_to_parent();
  if (auto s = check(controller_->put_IsVisible(TRUE), "show the web view"); !s) return s;

  EventRegistrationToken token{};
  // Escape always comes here first, before the page (the runtime counts it
  // among the accelerator keys).
  if (request.on_escape) {
    auto keys = Callback<ICoreWebView2AcceleratorKeyPressedEventHandler>::make(
        [on_escape = request.on_escape](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
          KeyEventKind kind{};
          UINT key = 0;
          if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) return S_OK;
          if (kind == KeyEventKind::key_down && key == VK_ESCAPE && on_escape()) return args->put_Handled(TRUE);
          return S_OK;
        });
    if (auto s = check(controller_->add_AcceleratorKeyPressed(keys.get(), &token), "watch the Escape key"); !s) {
      return s;
    }
  }
  auto navigation = Callback<ICoreWebView2NavigationStartingEventHandler>::make(
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        const std::string uri = take_text([&](LPWSTR* out) { return args->get_Uri(out); });
        return is_page_uri(uri) ? S_OK : args->put_Cancel(TRUE);
      });
  if (auto s = check(web_view_->add_NavigationStarting(navigation.get(), &token), "watch navigation"); !s) return s;
  if (auto s = check(web_view_->add_FrameNavigationStarting(navigation.get(), &token), "watch the frames' navigation");
      !s) {
    return s;
  }

  auto permission = Callback<ICoreWebView2PermissionRequestedEventHandler>::make(
      [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
        return args->put_State(PermissionState::deny);
      });
  if (auto s = check(web_view_->add_PermissionRequested(permission.get(), &token), "refuse permissions"); !s) return s;

  if (auto web_view4 = web_view_.as<ICoreWebView2_4>()) {
    auto download = Callback<ICoreWebView2DownloadStartingEventHandler>::make(
        [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) { return args->put_Cancel(TRUE); });
    if (auto s = check(web_view4->add_DownloadStarting(download.get(), &token), "refuse downloads"); !s) return s;
  }

  auto failed = Callback<ICoreWebView2ProcessFailedEventHandler>::make(
      [on_failure = request.on_failure, &clock, unresponsive = std::make_shared<UnresponsiveRenderer>()](
          ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        ProcessFailedKind kind{};
        if (FAILED(args->get_ProcessFailedKind(&kind)) || !on_failure) return S_OK;
        switch (kind) {
          case ProcessFailedKind::browser_exited: on_failure(PageFailure::browser_gone); break;
          case ProcessFailedKind::render_exited:
            unresponsive->reset();
            on_failure(PageFailure::renderer_gone);
            break;
          case ProcessFailedKind::render_unresponsive:
            if (unresponsive->reported(clock.now())) on_failure(PageFailure::renderer_hung);
            break;
          default: break;  // a frame's, the GPU's or a helper's process: the runtime recovers
        }
        return S_OK;
      });
  if (auto s = check(web_view_->add_ProcessFailed(failed.get(), &token), "watch the page's processes"); !s) return s;

  // Handled without a new window: the page's window.open gets none.
  auto new_window = Callback<ICoreWebView2NewWindowRequestedEventHandler>::make(
      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); });
  if (auto s = check(web_view_->add_NewWindowRequested(new_window.get(), &token), "refuse new windows"); !s) return s;

  auto resources = Callback<ICoreWebView2WebResourceRequestedEventHandler>::make(
      [environment](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return answer_request(*environment.get(), *args);
      });
  if (auto s = check(web_view_->add_WebResourceRequested(resources.get(), &token), "serve the pages"); !s) return s;
  if (auto s = check(web_view_->AddWebResourceRequestedFilter(kPageFilter, WebResourceContext::all), "serve the pages");
      !s) {
    return s;
  }

  // The window is the one this web view belongs to, whatever the text says.
  auto messages = Callback<ICoreWebView2WebMessageReceivedEventHandler>::make(
      [on_message = request.on_message](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        const std::string source = take_text([&](LPWSTR* out) { return args->get_Source(out); });
        if (!is_page_uri(source)) return S_OK;
        LPWSTR raw = nullptr;
        const HRESULT hr = args->TryGetWebMessageAsString(&raw);
        CoTaskString text(raw);
        if (SUCCEEDED(hr) && text && on_message) on_message(narrow(text.get()));
        return S_OK;
      });
  if (auto s = check(web_view_->add_WebMessageReceived(messages.get(), &token), "receive the page's messages"); !s) {
    return s;
  }

  return {};
}

host::Status WebView2::add_page_interface(const std::string& label, std::function<void(HRESULT)> added) {
  auto done = Callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::make(
      [added = std::move(added)](HRESULT result, LPCWSTR) {
        added(result);
        return S_OK;
      });
  const std::wstring bootstrap = widen(host::page_bootstrap_script(label));
  return check(web_view_->AddScriptToExecuteOnDocumentCreated(bootstrap.c_str(), done.get()), "add the page interface");
}

host::Status WebView2::open(const std::string& page) {
  return check(web_view_->Navigate(widen(page_url(page)).c_str()), "open the page");
}

void WebView2::count_in(std::shared_ptr<int> live) {
  if (counted_in_) --*counted_in_;
  counted_in_ = std::move(live);
  if (counted_in_) ++*counted_in_;
}

WebView2::~WebView2() {
  if (counted_in_) --*counted_in_;
  // Closing ends the page and lets go of every handler.
  controller_->Close();
}

void WebView2::fit_to_parent() {
  RECT client{};
  GetClientRect(parent_, &client);
  controller_->put_Bounds(client);
}

void WebView2::parent_moved() { controller_->NotifyParentWindowPositionChanged(); }

void WebView2::focus() { controller_->MoveFocus(MoveFocusReason::programmatic); }

void WebView2::reload() {
  if (web_view_) web_view_->Reload();
}

void WebView2::post(const std::string& json) {
  if (web_view_) web_view_->PostWebMessageAsString(widen(json).c_str());
}

}  // namespace platform::win32::webview2
