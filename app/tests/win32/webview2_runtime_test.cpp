// Finding the installed WebView2 runtime through its updater's keys and
// loading its library: everything up to the runtime itself, which Wine does
// not have.
#include <gtest/gtest.h>

#include "platform/win32/text.h"
#include "platform/win32/webview2/runtime.h"
#include "webview2_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::win32::webview2;
using win32_test::kClientKey;
using win32_test::kClientStateKey;

// A version must be exactly four dot-separated decimal numbers, with no empty part and no
// surrounding characters. All zeros is refused. This keeps a registry value from naming something
// like "..\1.2.3" as a folder.
TEST(RuntimeVersionTest, FourNumbersNotAllZero) {
  const std::pair<const char*, bool> cases[] = {
      {"120.0.2210.91", true}, {"100.0.0.0", true},  {"0.0.0.0", false}, {"1.2.3", false},
      {"1.2.3.4.5", false},    {"1..2.3", false},    {"", false},        {"a.b.c.d", false},
      {" 1.2.3.4", false},     {"1.2.3.4\\", false}, {"..\\1.2.3", false},
  };
  for (const auto& [version, valid] : cases) EXPECT_EQ(is_runtime_version(version), valid) << version;
}

TEST(RuntimeVersionTest, UsableFromNinetyThree) {
  const std::pair<const char*, bool> cases[] = {
      {"93.0.961.38", true}, {"92.0.902.84", false}, {"130.0.2849.80", true},
      {"9.300.0.0", false},  {"093.0.0.1", true},    {"93.0.0", false},
  };
  for (const auto& [version, usable] : cases) EXPECT_EQ(is_usable_runtime(version), usable) << version;
}

class RuntimeLookupTest : public win32_test::RuntimeInstallTest {};

TEST_F(RuntimeLookupTest, NothingRegisteredIsNotFound) {
  // A library sitting on disk with no registry key is not found, because the lookup starts from
  // the updater's keys.
  install(application_folder(roots_.program_files_x86, L"120.0.2210.91"), {}, "library");
  EXPECT_FALSE(find_installed_runtime(roots_).has_value());
}

TEST_F(RuntimeLookupTest, RegisteredVersionsAreFoundInTheirFolders) {
  struct Case {
    const char* name;
    Place place;
    // Points at the member of RuntimeRoots whose folder this registry place uses, so each case
    // checks its own root.
    fs::path RuntimeRoots::*root;
    const wchar_t* version;
  };
  const Case cases[] = {
      {"per user", {HKEY_CURRENT_USER, 0}, &RuntimeRoots::local_app_data, L"120.0.2210.91"},
      {"machine-wide, 32-bit view", {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, &RuntimeRoots::program_files_x86,
       L"121.0.2277.83"},
      {"machine-wide, 64-bit view", {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY}, &RuntimeRoots::program_files,
       L"122.0.2365.52"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_value(c.place, kClientKey, L"pv", c.version);
    const fs::path dll = install(application_folder(roots_.*c.root, c.version), {}, "library");
    auto found = find_installed_runtime(roots_);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->dll, dll);
    EXPECT_EQ(found->version, platform::win32::narrow(c.version));
    // The key is removed at the end of each case, so the next case finds only its own
    // registration.
    RegDeleteKeyExW(c.place.hive, kClientKey, c.place.view, 0);
  }
}

TEST_F(RuntimeLookupTest, AVersionWithoutItsFilesOrUninstalledIsSkipped) {
  set_value({HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, kClientKey, L"pv", L"0.0.0.0");
  install(application_folder(roots_.program_files_x86, L"0.0.0.0"), {}, "library");
  set_value({HKEY_CURRENT_USER, 0}, kClientKey, L"pv", L"123.0.0.1");  // nothing on disk
  EXPECT_FALSE(find_installed_runtime(roots_).has_value());

  // The next place is still searched.
  set_value({HKEY_CURRENT_USER, 0}, kClientKey, L"pv", L"123.0.0.2");
  const fs::path dll = install(application_folder(roots_.local_app_data, L"123.0.0.2"), {}, "library");
  auto found = find_installed_runtime(roots_);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->dll, dll);
}

// Both registrations here are too old: pv 92 machine-wide, and a client-state folder whose name
// says 90. The folder's own name is judged, so it is refused. A usable per-user pv of 93 is then
// found.
TEST_F(RuntimeLookupTest, ATooOldVersionFolderIsRefused) {
  set_value({HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, kClientKey, L"pv", L"92.0.902.84");
  install(application_folder(roots_.program_files_x86, L"92.0.902.84"), {}, "library");
  const fs::path old_folder = root_ / L"Elsewhere" / L"90.0.818.66";
  set_value({HKEY_CURRENT_USER, 0}, kClientStateKey, L"EBWebView", old_folder.wstring());
  install(old_folder, {}, "library");
  EXPECT_FALSE(find_installed_runtime(roots_).has_value());

  set_value({HKEY_CURRENT_USER, 0}, kClientKey, L"pv", L"93.0.961.38");
  const fs::path dll = install(application_folder(roots_.local_app_data, L"93.0.961.38"), {}, "library");
  auto found = find_installed_runtime(roots_);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->dll, dll);
}

TEST_F(RuntimeLookupTest, ClientStateNamesTheVersionFolder) {
  // The client-state value names a version folder directly, outside every root. The version
  // reported is that folder's last component.
  const fs::path folder = root_ / L"Elsewhere" / L"124.0.2478.51";
  set_value({HKEY_CURRENT_USER, 0}, kClientStateKey, L"EBWebView", folder.wstring());
  const fs::path dll = install(folder, {}, "library");
  auto found = find_installed_runtime(roots_);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->dll, dll);
  EXPECT_EQ(found->version, "124.0.2478.51");
}

TEST_F(RuntimeLookupTest, LoadingNeedsALibraryWithTheEnvironmentEntry) {
  const fs::path folder = root_ / L"Load";
  const std::pair<fs::path, std::string> failures[] = {
      {folder / L"missing.dll", "cannot load the WebView2 runtime "},
      {install(folder / L"text", {}, "not a library"), "cannot load the WebView2 runtime "},
      {L"C:\\windows\\system32\\shlwapi.dll", "has no entry CreateWebViewEnvironmentWithOptionsInternal"},
  };
  for (const auto& [dll, error] : failures) {
    auto library = RuntimeLibrary::load(dll);
    ASSERT_FALSE(library.ok()) << dll.string();
    EXPECT_NE(library.error().find(error), std::string::npos) << library.error();
  }

  auto library = RuntimeLibrary::load(install(folder / L"fake", win32_test::fake_runtime_library()));
  ASSERT_TRUE(library.ok()) << library.error();
  EXPECT_NE((*library)->create_environment(), nullptr);
}

}  // namespace
