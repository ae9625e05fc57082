#include "platform/win32/webview2/environment.h"

#include "platform/win32/text.h"
#include "platform/win32/webview2/callback.h"
#include "platform/win32/webview2/wait.h"

namespace platform::win32::webview2 {

namespace {

// A variable of this process's environment, set while the object lives and
// then put back as it was.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    if (const DWORD size = GetEnvironmentVariableW(name, nullptr, 0); size > 0) {
      std::wstring previous(size, L'\0');
      previous.resize(GetEnvironmentVariableW(name, previous.data(), size));
      previous_ = std::move(previous);
    }
    SetEnvironmentVariableW(name, value);
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, previous_ ? previous_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> previous_;
};

}  // namespace

host::Result<ComPtr<ICoreWebView2Environment>> Environment::get(const std::filesystem::path& user_data_folder) {
  if (environment_) return environment_;
  if (failure_) return host::fail(*failure_);
  if (making_) {
    if (auto waited = pump_until([&] { return !making_; }); !waited) return host::fail(waited.error());
    if (environment_) return environment_;
    return host::fail(failure_ ? *failure_ : last_error_);
  }
  making_ = true;
  auto made = make(user_data_folder);
  making_ = false;
  return made;
}

host::Result<ComPtr<ICoreWebView2Environment>> Environment::make(const std::filesystem::path& user_data_folder) {
  auto wait = retry_.first_wait;
  for (int tried = 1;; ++tried) {
    Outcome outcome = attempt(user_data_folder);
    if (outcome.environment) {
      environment_ = outcome.environment;
      return environment_;
    }
    last_error_ = outcome.error;
    if (outcome.final || tried >= retry_.attempts) return host::fail(last_error_);
    if (auto waited = pump_for(wait); !waited) {
      last_error_ = waited.error();
      return host::fail(last_error_);
    }
    wait *= 2;
  }
}

Environment::Outcome Environment::attempt(const std::filesystem::path& user_data_folder) {
  if (!library_) {
    auto runtime = find_installed_runtime(roots_);
    if (!runtime) {
      failure_ = kRuntimeNotFound;
      return {{}, *failure_, true};
    }
    auto library = RuntimeLibrary::load(runtime->dll);
    if (!library) return {{}, library.error(), false};
    library_ = std::move(*library);
  }
  std::error_code ignored;
  std::filesystem::create_directories(user_data_folder, ignored);
  // Read by the runtime's browser, which the environment starts: a page starts
  // out transparent instead of flashing white before its first paint (where
  // the runtime offers it, the controller is told so too). Set only until the
  // environment exists, so that the programs this one starts do not inherit it.
  const ScopedVariable transparent_pages(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", L"00000000");

  auto pending = std::make_shared<Attempt>();
  auto completed = Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::make(
      [pending](HRESULT result, ICoreWebView2Environment* environment) {
        pending->result = result;
        // The object handed over is asked for the interface, not taken for it.
        if (SUCCEEDED(result) && environment) {
          const HRESULT asked = environment->QueryInterface(
              ICoreWebView2Environment::iid, reinterpret_cast<void**>(pending->environment.put()));
          if (FAILED(asked)) pending->result = asked;
        }
        pending->done = true;
        return S_OK;
      });
  const HRESULT hr = library_->create_environment()(true, kInstalledRuntime, user_data_folder.c_str(), nullptr,
                                                    completed.get());
  if (FAILED(hr)) return {{}, "cannot start the WebView2 runtime: " + hresult_text(hr), false};
  if (auto waited = pump_until([&] { return pending->done; }); !waited) return {{}, waited.error(), true};
  if (FAILED(pending->result) || !pending->environment) {
    return {{}, "cannot start the WebView2 runtime: " + hresult_text(FAILED(pending->result) ? pending->result : E_POINTER),
            false};
  }
  return {pending->environment, {}, false};
}

}  // namespace platform::win32::webview2
