#pragma once
// The installed Evergreen WebView2 runtime: found through the keys its updater
// writes, loaded from its own folder. No loader library ships with the
// program.
//
// The updater's client key of the runtime holds its version ("pv"); the
// runtime lives in "<root>\Microsoft\EdgeWebView\Application\<version>",
// the root being the program files folder for a machine-wide install and the
// local application-data folder for a per-user one. The client-state key of
// the same client may name the version folder itself ("EBWebView").
#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/result.h"
#include "platform/win32/webview2/abi.h"

namespace platform::win32::webview2 {

inline constexpr char kRuntimeNotFound[] =
    "WebView2 runtime not found: install the Microsoft Edge WebView2 Runtime";

// Folders the runtime installs under; an empty one is not searched.
struct RuntimeRoots {
  std::filesystem::path program_files_x86;
  std::filesystem::path program_files;
  std::filesystem::path local_app_data;
};
RuntimeRoots system_runtime_roots();

struct InstalledRuntime {
  std::string version;
  std::filesystem::path dll;  // ...\<version>\EBWebView\x64\EmbeddedBrowserWebView.dll
};

// In the places of runtime_places.inc (machine-wide, 32-bit registry view,
// then 64-bit, then per user); the first entry of a version the program can
// use whose runtime library exists on disk.
std::optional<InstalledRuntime> find_installed_runtime(const RuntimeRoots& roots);

// Four dot-separated numbers, not all zero ("0.0.0.0" marks an uninstalled
// runtime).
bool is_runtime_version(std::string_view version);

// A runtime version of 93.0 or later: older runtimes paint the pages'
// transparent background opaque, and are passed over as if not installed.
bool is_usable_runtime(std::string_view version);

// The runtime library, loaded for as long as the environment needs it.
class RuntimeLibrary {
 public:
  static host::Result<std::unique_ptr<RuntimeLibrary>> load(const std::filesystem::path& dll);
  ~RuntimeLibrary();
  RuntimeLibrary(const RuntimeLibrary&) = delete;
  RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

  CreateEnvironmentFn create_environment() const { return create_environment_; }

 private:
  RuntimeLibrary(HMODULE module, CreateEnvironmentFn create) : module_(module), create_environment_(create) {}

  HMODULE module_;
  CreateEnvironmentFn create_environment_;
};

}  // namespace platform::win32::webview2
