#include "platform/win32/webview2/environment.h"

#include "platform/win32/scoped_variable.h"
#include "platform/win32/text.h"
#include "platform/win32/webview2/callback.h"

namespace platform::win32::webview2 {

// One environment on its way, through its attempts.
struct Environment::Making {
  Making(std::filesystem::path folder, std::chrono::milliseconds first_wait)
      : user_data_folder(std::move(folder)), wait(first_wait) {}

  std::filesystem::path user_data_folder;
  int tried = 0;
  std::chrono::milliseconds wait;
  OneShotTimer retry;
  std::vector<Made> waiting;
  // Read by the runtime's browser, which the environment starts: a page starts
  // out transparent instead of flashing white before its first paint (where
  // the runtime offers it, the controller is told so too). Set only while an
  // attempt is under way, so that the programs this one starts later do not
  // inherit it.
  std::optional<ScopedVariable> transparent_pages;
};

Environment::Environment(RuntimeRoots roots, Retry retry) : roots_(std::move(roots)), retry_(retry) {}

Environment::~Environment() = default;

bool Environment::has_runtime() {
  (void)load_runtime();
  return !failure_;
}

host::Status Environment::load_runtime() {
  if (library_) return {};
  if (failure_) return host::fail(*failure_);
  auto runtime = find_installed_runtime(roots_);
  if (!runtime) {
    failure_ = kRuntimeNotFound;
    return host::fail(*failure_);
  }
  auto library = RuntimeLibrary::load(runtime->dll);
  if (!library) return host::fail(library.error());
  library_ = std::move(*library);
  return {};
}

void Environment::get(const std::filesystem::path& user_data_folder, Made made) {
  if (environment_) return made(environment_);
  if (failure_) return made(host::fail(*failure_));
  const bool idle = !making_;
  if (idle) making_ = std::make_shared<Making>(user_data_folder, retry_.first_wait);
  making_->waiting.push_back(std::move(made));
  if (idle) attempt();
}

void Environment::release() {
  environment_.reset();
  making_.reset();
}

void Environment::forget(const ICoreWebView2Environment* used) {
  if (!making_ && environment_.get() == used) environment_.reset();
}

void Environment::attempt() {
  const std::shared_ptr<Making> making = making_;
  ++making->tried;
  if (auto loaded = load_runtime(); !loaded) return retry_or_finish(loaded.error());
  std::error_code ignored;
  std::filesystem::create_directories(making->user_data_folder, ignored);
  making->transparent_pages.emplace(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", L"00000000");

  auto completed = Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::make(
      [this, attempt = std::weak_ptr<Making>(making)](HRESULT result, ICoreWebView2Environment* environment) {
        // The object handed over is asked for the interface, not taken for it.
        ComPtr<ICoreWebView2Environment> made;
        if (SUCCEEDED(result) && environment) {
          result = environment->QueryInterface(ICoreWebView2Environment::iid, reinterpret_cast<void**>(made.put()));
        }
        // Given up meanwhile (released, or the program ends): whatever came goes.
        const std::shared_ptr<Making> current = attempt.lock();
        if (!current || current != making_) return S_OK;
        current->transparent_pages.reset();
        if (SUCCEEDED(result) && made) {
          environment_ = made;
          finish(environment_);
        } else {
          retry_or_finish("cannot start the WebView2 runtime: " + hresult_text(FAILED(result) ? result : E_POINTER));
        }
        return S_OK;
      });
  const HRESULT hr = library_->create_environment()(true, kInstalledRuntime, making->user_data_folder.c_str(), nullptr,
                                                    completed.get());
  if (FAILED(hr)) {
    making->transparent_pages.reset();
    retry_or_finish("cannot start the WebView2 runtime: " + hresult_text(hr));
  }
}

void Environment::retry_or_finish(std::string error) {
  Making& making = *making_;
  if (failure_ || making.tried >= retry_.attempts) return finish(host::fail(std::move(error)));
  making.retry = OneShotTimer(making.wait, [this] { attempt(); });
  making.wait *= 2;
}

void Environment::finish(const host::Result<ComPtr<ICoreWebView2Environment>>& outcome) {
  // Those waiting may ask again, for a new making.
  const std::shared_ptr<Making> making = std::exchange(making_, nullptr);
  for (auto& made : std::exchange(making->waiting, {})) made(outcome);
}

}  // namespace platform::win32::webview2
