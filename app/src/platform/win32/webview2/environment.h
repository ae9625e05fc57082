#pragma once
// The process's one WebView2 environment. The runtime is found and loaded on
// first use and the environment created asynchronously; the main thread
// dispatches its messages while it waits, so the program's tasks go on.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/result.h"
#include "platform/win32/com.h"
#include "platform/win32/webview2/abi.h"
#include "platform/win32/webview2/runtime.h"

namespace platform::win32::webview2 {

class Environment {
 public:
  explicit Environment(RuntimeRoots roots) : roots_(std::move(roots)) {}
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  // Main thread. The outcome of the first attempt is kept, success or
  // failure: later calls return it at once, whatever folder they name. A wait
  // cut short by the program's end is no outcome.
  host::Result<ComPtr<ICoreWebView2Environment>> get(const std::filesystem::path& user_data_folder);
  // Why there is no environment, once the attempt has failed: no runtime, a
  // runtime that does not load, or one that could not start.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  struct Attempt {
    bool done = false;
    HRESULT result = S_OK;
    ComPtr<ICoreWebView2Environment> environment;
  };
  host::Status start(const std::filesystem::path& user_data_folder);

  RuntimeRoots roots_;
  std::unique_ptr<RuntimeLibrary> library_;
  std::shared_ptr<Attempt> attempt_;  // under way; waited for by every caller meanwhile
  std::optional<std::string> failure_;
  ComPtr<ICoreWebView2Environment> environment_;  // after library_: released before it
};

}  // namespace platform::win32::webview2
