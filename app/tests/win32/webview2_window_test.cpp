// Windows with WebView2 pages, as far as Wine goes: without a runtime, or
// with one whose environment cannot be made, windows stand without their page
// and the backend says why, having sought the runtime once; with the stand-in
// runtime the environment is asked for as documented, and the main loop runs
// on while window creation waits for it.
#include <windows.h>
#include <knownfolders.h>

#include <gtest/gtest.h>

#include "platform/win32/known_folders.h"
#include "platform/win32/text.h"
#include "platform/win32/webview2/web_view2.h"
#include "platform/win32/win32_backend.h"
#include "fake_runtime/fake_call.h"
#include "webview2_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::win32::Win32Backend;
using platform::win32::webview2::RuntimeRoots;
using platform::win32::webview2::WebView2Views;

host::WindowOptions main_options() {
  host::WindowOptions o;
  o.label = "main";
  o.page = "index.html";
  o.title = "Pelmoran";
  o.size = {host::Unit::logical, 62, 62};
  o.decorations = false;
  o.transparent = true;
  o.visible = false;
  o.focused = false;
  return o;
}

int program_windows_of_this_thread() {
  int count = 0;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM counter) {
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (std::wstring(name) == L"Pelmoran.Window") ++*reinterpret_cast<int*>(counter);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

class WebView2WindowTest : public win32_test::RuntimeInstallTest {
 protected:
  // Registers the stand-in runtime for this user; its recorded calls.
  const FakeRuntimeCall& install_fake_runtime() {
    set_value({HKEY_CURRENT_USER, 0}, win32_test::kClientKey, L"pv", L"130.0.2849.80");
    const fs::path dll =
        install(application_folder(roots_.local_app_data, L"130.0.2849.80"), win32_test::fake_runtime_library());
    // The same module the backend loads; it stays loaded (the stand-in never
    // says it can be unloaded), so the record outlives the backend.
    HMODULE module = LoadLibraryW(dll.c_str());
    using LastCallFn = const FakeRuntimeCall* (*)();
    auto last_call = reinterpret_cast<LastCallFn>(reinterpret_cast<void*>(GetProcAddress(module, "fake_runtime_last_call")));
    return *last_call();
  }
};

TEST_F(WebView2WindowTest, WithoutARuntimeWindowsStandWithoutTheirPage) {
  Win32Backend backend{std::make_unique<WebView2Views>(roots_)};
  EXPECT_EQ(backend.missing_web_view(), std::nullopt) << "nothing is known before a window is built";
  auto id = backend.create_window(main_options());
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(backend.missing_web_view(), "WebView2 runtime not found: install the Microsoft Edge WebView2 Runtime");
  EXPECT_EQ(program_windows_of_this_thread(), 1);

  // The window serves as any other; what is meant for its page goes nowhere.
  backend.post_to_page(*id, R"({"event":"x"})");
  ASSERT_TRUE(backend.show(*id).ok());
  EXPECT_TRUE(*backend.is_visible(*id));
  ASSERT_TRUE(backend.set_focus(*id).ok());
  ASSERT_TRUE(backend.set_size(*id, {host::Unit::physical, 80, 40}).ok());
  EXPECT_EQ(*backend.inner_size(*id), (host::Size{80, 40}));

  // The runtime is not sought again: one installed meanwhile goes unused.
  const FakeRuntimeCall& call = install_fake_runtime();
  ASSERT_TRUE(backend.create_window(main_options()).ok());
  EXPECT_EQ(call.calls, 0);
  EXPECT_EQ(program_windows_of_this_thread(), 2);
}

TEST_F(WebView2WindowTest, TheRuntimeIsAskedOnceForTheSharedDataFolderWhileTheLoopRuns) {
  const FakeRuntimeCall& call = install_fake_runtime();
  Win32Backend backend{std::make_unique<WebView2Views>(roots_)};
  const std::string identifier = win32_test::unique_name("com.pelmoran.webview2-test");
  ASSERT_TRUE(backend.claim_single_instance(identifier));
  win32_test::RecordingSink sink;
  bool task_ran_during_creation = false;
  std::vector<std::string> created;
  std::optional<std::string> missing;
  win32_test::run_loop(backend, sink, [&] {
    backend.post([&] { task_ran_during_creation = true; });
    for (int i = 0; i < 2; ++i) {
      auto id = backend.create_window(main_options());
      created.push_back(id.ok() ? "" : id.error());
    }
    missing = backend.missing_web_view();
    backend.exit(0);
  });

  EXPECT_TRUE(task_ran_during_creation);
  EXPECT_EQ(created, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(program_windows_of_this_thread(), 2);
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->rfind("cannot start the WebView2 runtime: ", 0), 0u) << *missing;
  EXPECT_NE(missing->find("(0x80070005)"), std::string::npos) << *missing;

  EXPECT_EQ(call.calls, 1);
  EXPECT_TRUE(call.answered);
  EXPECT_TRUE(call.check_running_instance);
  EXPECT_EQ(call.runtime_type, 0);  // the installed Evergreen runtime
  EXPECT_FALSE(call.had_options);
  const fs::path folder = *platform::win32::known_folder(FOLDERID_LocalAppData) /
                          platform::win32::widen(identifier) / L"EBWebView";
  EXPECT_EQ(fs::path(call.user_data_folder), folder);
  EXPECT_TRUE(fs::is_directory(folder));
  std::error_code ignored;
  fs::remove_all(folder.parent_path(), ignored);
}

TEST_F(WebView2WindowTest, QuittingWhileWaitingEndsCreationAndTheLoop) {
  const FakeRuntimeCall& call = install_fake_runtime();
  Win32Backend backend{std::make_unique<WebView2Views>(roots_)};
  const std::string identifier = win32_test::unique_name("com.pelmoran.webview2-test");
  ASSERT_TRUE(backend.claim_single_instance(identifier));
  win32_test::RecordingSink sink;
  std::string error;
  const int code = win32_test::run_loop(backend, sink, [&] {
    backend.post([&] { backend.exit(5); });
    auto id = backend.create_window(main_options());
    error = id.ok() ? "" : id.error();
  });
  EXPECT_EQ(code, 5);
  EXPECT_EQ(error, "cannot show the page of the window `main`: the program is ending");
  // Cut short, the wait says nothing about the runtime.
  EXPECT_EQ(backend.missing_web_view(), std::nullopt);
  EXPECT_EQ(call.calls, 1);
  std::error_code ignored;
  fs::remove_all(fs::path(call.user_data_folder).parent_path(), ignored);
}

}  // namespace
