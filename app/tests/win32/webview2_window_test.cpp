// Windows with WebView2 pages, as far as Wine goes: without a runtime the
// window is not made and the error says why; with the stand-in runtime the
// environment is asked for as documented, and the main loop runs on while
// window creation waits for it.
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

TEST_F(WebView2WindowTest, WithoutARuntimeNoWindowIsMade) {
  Win32Backend backend{std::make_unique<WebView2Views>(roots_)};
  auto id = backend.create_window(main_options());
  ASSERT_FALSE(id.ok());
  EXPECT_EQ(id.error(),
            "cannot show the page of the window `main`: WebView2 runtime not found: install the Microsoft Edge "
            "WebView2 Runtime");
  EXPECT_EQ(program_windows_of_this_thread(), 0);
  // Nothing is kept of the failure: the next window fails the same way.
  EXPECT_EQ(backend.create_window(main_options()).error(), id.error());
}

TEST_F(WebView2WindowTest, TheRuntimeIsAskedForTheSharedDataFolderWhileTheLoopRuns) {
  const FakeRuntimeCall& call = install_fake_runtime();
  Win32Backend backend{std::make_unique<WebView2Views>(roots_)};
  const std::string identifier = win32_test::unique_name("com.pelmoran.webview2-test");
  ASSERT_TRUE(backend.claim_single_instance(identifier));
  win32_test::RecordingSink sink;
  bool task_ran_during_creation = false;
  std::string error;
  win32_test::run_loop(backend, sink, [&] {
    backend.post([&] { task_ran_during_creation = true; });
    auto id = backend.create_window(main_options());
    error = id.ok() ? "" : id.error();
    backend.exit(0);
  });

  EXPECT_TRUE(task_ran_during_creation);
  EXPECT_EQ(error.rfind("cannot show the page of the window `main`: cannot start the WebView2 runtime: ", 0), 0u)
      << error;
  EXPECT_NE(error.find("(0x80070005)"), std::string::npos) << error;
  EXPECT_EQ(program_windows_of_this_thread(), 0);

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
  EXPECT_EQ(call.calls, 1);
  std::error_code ignored;
  fs::remove_all(fs::path(call.user_data_folder).parent_path(), ignored);
}

}  // namespace
