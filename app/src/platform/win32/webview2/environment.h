#pragma once
// The process's one WebView2 environment. The runtime is found and loaded on
// first use and the environment created asynchronously; the main thread
// dispatches its messages while it waits, so the program's tasks go on.
#include <filesystem>
#include <memory>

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

  // Main thread. The first success is kept: later calls return it at once,
  // whatever folder they name. A failure is not kept: the next call tries
  // again.
  host::Result<ComPtr<ICoreWebView2Environment>> get(const std::filesystem::path& user_data_folder);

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
  ComPtr<ICoreWebView2Environment> environment_;  // after library_: released before it
};

}  // namespace platform::win32::webview2
