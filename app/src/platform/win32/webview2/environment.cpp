#include "platform/win32/webview2/environment.h"

#include "platform/win32/text.h"
#include "platform/win32/webview2/callback.h"
#include "platform/win32/webview2/wait.h"

namespace platform::win32::webview2 {

host::Result<ComPtr<ICoreWebView2Environment>> Environment::get(const std::filesystem::path& user_data_folder) {
  if (environment_) return environment_;
  if (failure_) return host::fail(*failure_);
  if (!attempt_) {
    if (auto started = start(user_data_folder); !started) {
      failure_ = started.error();
      return host::fail(*failure_);
    }
  }
  const std::shared_ptr<Attempt> attempt = attempt_;
  if (auto waited = pump_until([&] { return attempt->done; }); !waited) return host::fail(waited.error());
  if (attempt_ == attempt) attempt_.reset();
  // A caller that waited alongside may have taken the outcome already.
  if (environment_) return environment_;
  if (failure_) return host::fail(*failure_);
  if (FAILED(attempt->result) || !attempt->environment) {
    failure_ =
        "cannot start the WebView2 runtime: " + hresult_text(FAILED(attempt->result) ? attempt->result : E_POINTER);
    return host::fail(*failure_);
  }
  environment_ = attempt->environment;
  return environment_;
}

host::Status Environment::start(const std::filesystem::path& user_data_folder) {
  if (!library_) {
    auto runtime = find_installed_runtime(roots_);
    if (!runtime) return host::fail(kRuntimeNotFound);
    auto library = RuntimeLibrary::load(runtime->dll);
    if (!library) return host::fail(library.error());
    library_ = std::move(*library);
  }
  std::error_code ignored;
  std::filesystem::create_directories(user_data_folder, ignored);

  auto attempt = std::make_shared<Attempt>();
  auto completed = Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::make(
      [attempt](HRESULT result, ICoreWebView2Environment* environment) {
        attempt->result = result;
        attempt->environment = ComPtr<ICoreWebView2Environment>::retain(environment);
        attempt->done = true;
        return S_OK;
      });
  const HRESULT hr = library_->create_environment()(true, kInstalledRuntime, user_data_folder.c_str(), nullptr,
                                                    completed.get());
  if (FAILED(hr)) return host::fail("cannot start the WebView2 runtime: " + hresult_text(hr));
  attempt_ = std::move(attempt);
  return {};
}

}  // namespace platform::win32::webview2
