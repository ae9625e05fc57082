#pragma once
// The process's one WebView2 environment. The runtime is found and loaded on
// first use, at once; the environment is made asynchronously, one at a time,
// and handed to everything that asked for it meanwhile. Nothing waits for it:
// each request is answered from the thread's message loop.
//
// Creation fails for a while after an abrupt end of the program: the old
// browser processes still hold the data folder (0x8007139F, 0x800700AA). A
// failed creation is therefore tried again a few times with growing waits
// (timers), and not kept: the next request tries anew. Only a missing runtime
// is kept for good.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/result.h"
#include "platform/win32/com.h"
#include "platform/win32/one_shot_timer.h"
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
  using Made = std::function<void(const host::Result<ComPtr<ICoreWebView2Environment>>& environment)>;

  explicit Environment(RuntimeRoots roots, Retry retry = {});
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  // Main thread. Finds and loads the runtime unless that is done; false when
  // none is installed (failure() says why).
  bool has_runtime();
  // Main thread. Calls `made` once with the environment: at once when it is
  // there (or when no runtime is installed), else when the one being made is
  // there or given up. The environment once made is kept, whatever folder a
  // later call names.
  void get(const std::filesystem::path& user_data_folder, Made made);
  // Why there is no environment for good: no runtime is installed.
  const std::optional<std::string>& failure() const { return failure_; }
  // Drops the environment, and gives up one being made (its browser ended, or
  // the program does): the requests waiting for it are not answered. The next
  // get() makes a new one.
  void release();
  // Drops `used` when it is still the environment kept: a controller it
  // could not make may mean that its browser ended while no page was there to
  // hear of it. The next get() then makes a new one (the same browser, when
  // it still runs). One being made meanwhile is left alone.
  void forget(const ICoreWebView2Environment* used);

 private:
  struct Making;
  host::Status load_runtime();
  void attempt();
  void retry_or_finish(std::string error);
  void finish(const host::Result<ComPtr<ICoreWebView2Environment>>& outcome);

  RuntimeRoots roots_;
  Retry retry_;
  std::unique_ptr<RuntimeLibrary> library_;
  std::optional<std::string> failure_;
  ComPtr<ICoreWebView2Environment> environment_;  // after library_: released before it
  std::shared_ptr<Making> making_;                // none while no environment is being made
};

}  // namespace platform::win32::webview2
