#pragma once
// A WebView2 runtime installed for a test: the keys its updater writes (the
// test's own, removed afterwards) and a version folder under roots of the
// test's own, holding the stand-in library built beside the tests.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/webview2/runtime.h"
#include "win32_test_support.h"

namespace win32_test {

namespace fs = std::filesystem;

inline constexpr wchar_t kClientKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr wchar_t kClientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The hives and registry views where the updater writes the runtime's keys.
struct RegistryPlace {
  HKEY hive;
  REGSAM view;
};
inline const RegistryPlace kRuntimeKeyPlaces[] = {
    {HKEY_CURRENT_USER, 0}, {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY}};

// Whether a runtime's keys are there already (a real runtime's, to be left alone).
inline bool runtime_keys_present() {
  for (const auto& place : kRuntimeKeyPlaces) {
    for (const wchar_t* key : {kClientKey, kClientStateKey}) {
      HKEY existing = nullptr;
      if (RegOpenKeyExW(place.hive, key, 0, KEY_READ | place.view, &existing) == ERROR_SUCCESS) {
        RegCloseKey(existing);
        return true;
      }
    }
  }
  return false;
}

inline void remove_runtime_keys() {
  for (const auto& place : kRuntimeKeyPlaces) {
    for (const wchar_t* key : {kClientKey, kClientStateKey}) RegDeleteKeyExW(place.hive, key, place.view, 0);
  }
}

inline bool set_registry_value(RegistryPlace place, const wchar_t* key, const wchar_t* name,
                               const std::wstring& value) {
  HKEY created = nullptr;
  if (RegCreateKeyExW(place.hive, key, 0, nullptr, 0, KEY_SET_VALUE | place.view, nullptr, &created, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const LSTATUS set = RegSetValueExW(created, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(created);
  return set == ERROR_SUCCESS;
}

// The stand-in runtime library (fake_runtime/embedded_browser.cpp).
inline fs::path fake_runtime_library() {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  return fs::path(exe).parent_path() / L"fake-webview2-runtime" / L"EmbeddedBrowserWebView.dll";
}

// The stand-in installed for the current user as the runtime's updater does
// (the client-state key naming its version folder); gone with the object.
class RuntimeForUser {
 public:
  RuntimeForUser() : root_(std::filesystem::temp_directory_path() / unique_name("pelmoran-program-webview2")) {
    const auto version_folder = root_ / L"130.0.2849.80";
    const auto dll = version_folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
    std::error_code ec;
    std::filesystem::create_directories(dll.parent_path(), ec);
    if (!ec) std::filesystem::copy_file(fake_runtime_library(), dll, ec);
    installed_ = !ec && set_registry_value({HKEY_CURRENT_USER, 0}, kClientStateKey, L"EBWebView",
                                           version_folder.wstring());
  }
  ~RuntimeForUser() {
    remove_runtime_keys();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  RuntimeForUser(const RuntimeForUser&) = delete;
  RuntimeForUser& operator=(const RuntimeForUser&) = delete;

  bool installed() const { return installed_; }

 private:
  std::filesystem::path root_;
  bool installed_ = false;
};

class RuntimeInstallTest : public ::testing::Test {
 protected:
  using Place = RegistryPlace;

  void SetUp() override {
    if (runtime_keys_present()) GTEST_SKIP() << "a WebView2 runtime is registered here: its keys are left alone";
    root_ = fs::temp_directory_path() / fs::path(unique_name("pelmoran-webview2"));
    roots_ = {root_ / L"ProgramFilesX86", root_ / L"ProgramFiles", root_ / L"LocalAppData"};
    fs::create_directories(root_);
    owns_keys_ = true;
  }

  void TearDown() override {
    if (!owns_keys_) return;
    remove_runtime_keys();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void set_value(Place place, const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    ASSERT_TRUE(set_registry_value(place, key, name, value));
  }

  // The runtime library of a version folder: a copy of `library`, or a file
  // of `text` when there is no library.
  fs::path install(const fs::path& version_folder, const fs::path& library, const std::string& text = "") {
    const fs::path dll = version_folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
    fs::create_directories(dll.parent_path());
    if (library.empty()) {
      std::ofstream(dll, std::ios::binary) << text;
    } else {
      fs::copy_file(library, dll, fs::copy_options::overwrite_existing);
    }
    return dll;
  }

  static fs::path application_folder(const fs::path& root, const std::wstring& version) {
    return root / L"Microsoft" / L"EdgeWebView" / L"Application" / version;
  }

  fs::path root_;
  platform::win32::webview2::RuntimeRoots roots_;
  bool owns_keys_ = false;
};

}  // namespace win32_test
