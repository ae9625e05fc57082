#pragma once
// The process's one WebView2 environment. The runtime is found and loaded on
// first use and the environment created asynchronously; the main thread
// dispatches its messages while it waits, so the program's tasks go on.
//
// Creation fails for a while after an abrupt end of the program: the old
// browser processes still hold the data folder (0x8007139F, 0x800700AA). A
// failed creation is therefore tried again a few times with growing waits,
// and not kept: the next window tries anew. Only a missing runtime is kept
// for good.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/result.h"
#include "platform/win32/com.h"
#include "platform/win32/webview2/abi.h"
#include "platform/win32/webview2/runtime.h"

namespace platform::win32::webview2 {

// How often a creation is tried, and the wait after the first failure; each
// later wait is twice the one before.
struct Retry {
  int attempts = 5;
  std::chrono::milliseconds first_wait{250};
};

class Environment {
 public:
  explicit Environment(RuntimeRoots roots, Retry retry = {}) : roots_(std::move(roots)), retry_(retry) {}
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  // Main thread. The environment once made is kept, whatever folder a later
  // call names; a caller that comes while it is being made waits for that
  // outcome. A wait cut short by the program's end is no outcome.
  host::Result<ComPtr<ICoreWebView2Environment>> get(const std::filesystem::path& user_data_folder);
  // Why there is no environment for good: no runtime is installed.
  const std::optional<std::string>& failure() const { return failure_; }
  // Drops the environment (its browser ended, or the program does): the next
  // get() makes a new one.
  void release() { environment_.reset(); }

 private:
  struct Attempt {
    bool done = false;
    HRESULT result = S_OK;
    ComPtr<ICoreWebView2Environment> environment;
  };
  // One creation; an error with `final` set is not tried again.
  struct Outcome {
    ComPtr<ICoreWebView2Environment> environment;
    std::string error;
    bool final = false;
  };
  Outcome attempt(const std::filesystem::path& user_data_folder);
  host::Result<ComPtr<ICoreWebView2Environment>> make(const std::filesystem::path& user_data_folder);

  RuntimeRoots roots_;
  Retry retry_;
  std::unique_ptr<RuntimeLibrary> library_;
  bool making_ = false;     // a caller is making it, through its waits
  std::string last_error_;  // the outcome for callers that waited alongside
  std::optional<std::string> failure_;
  ComPtr<ICoreWebView2Environment> environment_;  // after library_: released before it
};

}  // namespace platform::win32::webview2
