/*
 * Finds the installed WebView2 runtime through the updater's registry values and loads its
 * library. find_installed_runtime tries each place of runtime_places.inc in order, and find_at
 * reads the version under that place's hive and registry view, checks it with is_usable_runtime,
 * and asks found() whether the runtime library exists on disk. The first hit wins.
 * RuntimeLibrary::load then maps that library and looks up its environment-creation entry, and the
 * destructor frees the module only when the library itself agrees.
 */
#include "platform/win32/webview2/runtime.h"

#include <knownfolders.h>

#include <vector>

#include "platform/win32/known_folders.h"
#include "platform/win32/owned.h"
#include "platform/win32/text.h"

namespace platform::win32::webview2 {

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kClientKey[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kClientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::optional<std::wstring> read_string(HKEY root, REGSAM view, const wchar_t* subkey, const wchar_t* name) {
  HKEY raw = nullptr;
  // The place's registry view is OR'ed into the access mask, so one key path is read from the
  // 32-bit or the 64-bit view.
  if (RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE | view, &raw) != ERROR_SUCCESS) return std::nullopt;
  RegKey key(raw);
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ) {
    return std::nullopt;
  }
  // The first query gave only the size in bytes. One extra character leaves room for a terminator
  // when the stored string has none.
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  // If the value grew between the two queries, this call fails and the whole read gives none.
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Keeps only what was written, then drops the stored terminator(s). For example, "1.2" stored as
  // 8 bytes gives 4 characters, then "1.2".
  value.resize(bytes / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

fs::path library_in(const fs::path& version_folder) {
  return version_folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
}

std::optional<InstalledRuntime> found(const fs::path& version_folder, const std::string& version) {
  std::error_code ec;
  const fs::path dll = library_in(version_folder);
  // The error_code overload does not throw: a path that cannot be checked counts as no runtime
  // here.
  if (!fs::is_regular_file(dll, ec)) return std::nullopt;
  return InstalledRuntime{version, dll};
}

// One search place: a registry hive, the view flag for it, and the folders whose runtime tree is
// probed.
struct Place {
  HKEY root;
  REGSAM view;
  std::vector<fs::path> roots;
};

std::optional<InstalledRuntime> find_at(const Place& place) {
  if (auto pv = read_string(place.root, place.view, kClientKey, L"pv")) {
    const std::string version = narrow(*pv);
    if (is_usable_runtime(version)) {
      for (const auto& root : place.roots) {
        // An empty root is one system_runtime_roots could not find; joined, it would give a
        // relative path.
        if (root.empty()) continue;
        // The folder is named by the registry text as read (wide), not the narrowed copy.
        if (auto runtime = found(root / L"Microsoft" / L"EdgeWebView" / L"Application" / *pv, version)) return runtime;
      }
    }
  }
  if (auto folder = read_string(place.root, place.view, kClientStateKey, L"EBWebView")) {
    const fs::path version_folder(*folder);
    const std::string version = narrow(version_folder.filename().wstring());
    if (is_usable_runtime(version)) return found(version_folder, version);
  }
  return std::nullopt;
}

}  // namespace

RuntimeRoots system_runtime_roots() {
  return RuntimeRoots{known_folder(FOLDERID_ProgramFilesX86).value_or(fs::path()),
                      known_folder(FOLDERID_ProgramFiles).value_or(fs::path()),
                      known_folder(FOLDERID_LocalAppData).value_or(fs::path())};
}

std::optional<InstalledRuntime> find_installed_runtime(const RuntimeRoots& roots) {
  // The folders by the names the list of places gives them.
  const fs::path& program_files_x86 = roots.program_files_x86;
  const fs::path& program_files = roots.program_files;
  const fs::path& local_app_data = roots.local_app_data;
  const Place places[] = {
#define WEBVIEW2_PLACE(hive, view, ...) {hive, view, {__VA_ARGS__}},
#include "platform/win32/webview2/runtime_places.inc"
#undef WEBVIEW2_PLACE
  };
  for (const auto& place : places) {
    if (auto runtime = find_at(place)) return runtime;
  }
  return std::nullopt;
}

bool is_runtime_version(std::string_view version) {
  int parts = 0;
  bool nonzero = false;
  size_t digits = 0;
  for (const char c : version) {
    if (c == '.') {
      if (digits == 0) return false;
      ++parts;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 9) return false;
      nonzero = nonzero || c != '0';
    } else {
      return false;
    }
  }
  return digits > 0 && parts == 3 && nonzero;
}

bool is_usable_runtime(std::string_view version) {
  constexpr unsigned kOldestMajor = 93;
  if (!is_runtime_version(version)) return false;
  const std::string_view major = version.substr(0, version.find('.'));
  unsigned value = 0;
  for (const char c : major) value = value * 10 + static_cast<unsigned>(c - '0');  // at most 9 digits
  return value >= kOldestMajor;
}

host::Result<std::unique_ptr<RuntimeLibrary>> RuntimeLibrary::load(const fs::path& dll) {
  // Its own folder first for the libraries it loads in turn.
  HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return last_error("cannot load the WebView2 runtime " + narrow(dll.wstring()));
  auto create = reinterpret_cast<CreateEnvironmentFn>(
      reinterpret_cast<void*>(GetProcAddress(module, kCreateEnvironmentEntry)));
  if (!create) {
    // Without the entry the library is of no use, so it is released before failing.
    FreeLibrary(module);
    return host::fail("the WebView2 runtime " + narrow(dll.wstring()) + " has no entry " + kCreateEnvironmentEntry);
  }
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<RuntimeLibrary>(new RuntimeLibrary(module, create));
}

RuntimeLibrary::~RuntimeLibrary() {
  // The runtime's own threads may still run in it after the last object is
  // released: it is unloaded only when it says it can be.
  using CanUnloadFn = HRESULT(STDMETHODCALLTYPE*)();
  auto can_unload =
      reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
  // With no such export, or any answer but S_OK, the library stays loaded for the rest of the
  // process.
  if (can_unload && can_unload() == S_OK) FreeLibrary(module_);
}

}  // namespace platform::win32::webview2
