#include "platform/win32/webview2/web_view2.h"

#include <shlwapi.h>

#include "host/assets.h"
#include "platform/win32/owned.h"
#include "platform/win32/text.h"
#include "platform/win32/webview2/callback.h"
#include "platform/win32/webview2/page_origin.h"
#include "platform/win32/webview2/unresponsive_renderer.h"
#include "platform/win32/webview2/wait.h"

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

// The outcome of an asynchronous call, shared with its completion handler:
// the handler may run after the waiting side has given up.
template <class T>
struct Pending {
  bool done = false;
  bool abandoned = false;
  HRESULT result = S_OK;
  T value{};
};

// A transparent window's page, and a page over the window's own picture,
// show what is beneath them until they paint.
bool starts_transparent(const host::WindowOptions& options) { return options.transparent || options.backdrop; }

// Starts a controller for `parent`, letting this process see the page's input
// first where the runtime offers it: a click in the page then counts as this
// process's input, and the window it opens may take the foreground. A
// controller whose page starts transparent is told so where the runtime lets
// it be told.
HRESULT start_controller(ICoreWebView2Environment& environment, HWND parent, bool transparent,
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

host::Result<ComPtr<ICoreWebView2Controller>> create_controller(ICoreWebView2Environment& environment, HWND parent,
                                                                bool transparent) {
  auto pending = std::make_shared<Pending<ComPtr<ICoreWebView2Controller>>>();
  auto completed = Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::make(
      [pending](HRESULT result, ICoreWebView2Controller* controller) {
        pending->result = result;
        pending->value = ComPtr<ICoreWebView2Controller>::retain(controller);
        pending->done = true;
        if (pending->abandoned && pending->value) {
          pending->value->Close();
          pending->value.reset();
        }
        return S_OK;
      });
  if (auto started = check(start_controller(environment, parent, transparent, completed.get()), "create the web view");
      !started) {
    return host::fail(started.error());
  }
  if (auto waited = pump_until([&] { return pending->done; }); !waited) {
    pending->abandoned = true;
    return host::fail(waited.error());
  }
  if (auto created = check(pending->result, "create the web view"); !created) return host::fail(created.error());
  if (!pending->value) return host::fail("cannot create the web view: the runtime gave no controller");
  return pending->value;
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

host::Result<std::unique_ptr<WebView>> WebView2Views::create(const WebViewRequest& request) {
  last_failure_.reset();
  auto environment = environment_.get(request.data_folder);
  if (!environment) {
    if (environment.error() == kProgramEnding) return host::fail(environment.error());
    // No runtime (kept, see unavailable()), or one that would not start.
    if (!environment_.failure()) last_failure_ = environment.error();
    return std::unique_ptr<WebView>();
  }
  auto wait = retry_.first_wait;
  for (int tried = 1;; ++tried) {
    auto controller = create_controller(*environment->get(), request.parent, starts_transparent(request.options));
    if (controller) return WebView2::create(*environment, std::move(*controller), request, clock_);
    if (controller.error() == kProgramEnding) return host::fail(controller.error());
    if (tried >= retry_.attempts || !IsWindow(request.parent)) {
      last_failure_ = controller.error();
      return std::unique_ptr<WebView>();
    }
    if (auto waited = pump_for(wait); !waited) return host::fail(waited.error());
    wait *= 2;
  }
}

host::Result<std::unique_ptr<WebView>> WebView2::create(ComPtr<ICoreWebView2Environment> environment,
                                                        ComPtr<ICoreWebView2Controller> controller,
                                                        const WebViewRequest& request, Clock& clock) {
  // From here the controller is closed when the view goes, also on failure.
  std::unique_ptr<WebView2> view(new WebView2(request.parent, std::move(controller), nullptr));
  if (auto got = check(view->controller_->get_CoreWebView2(view->web_view_.put()), "reach the web view"); !got) {
    return host::fail(got.error());
  }
  if (auto configured = view->configure(environment, request, clock); !configured) return host::fail(configured.error());
  return std::unique_ptr<WebView>(std::move(view));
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

  // The page interface must be in place before the page's first script: the
  // navigation waits until the runtime has taken it.
  auto added = std::make_shared<Pending<bool>>();
  auto script_done = Callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::make(
      [added](HRESULT result, LPCWSTR) {
        added->result = result;
        added->done = true;
        return S_OK;
      });
  const std::wstring bootstrap = widen(host::page_bootstrap_script(request.options.label));
  if (auto s = check(web_view_->AddScriptToExecuteOnDocumentCreated(bootstrap.c_str(), script_done.get()),
                     "add the page interface");
      !s) {
    return s;
  }
  if (auto waited = pump_until([&] { return added->done; }); !waited) return waited;
  if (auto s = check(added->result, "add the page interface"); !s) return s;

  return check(web_view_->Navigate(widen(page_url(request.options.page)).c_str()), "open the page");
}

WebView2::~WebView2() {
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
