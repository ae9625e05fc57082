// Windows with WebView2 pages, against the stand-in runtime library
// (fake_runtime/): without a runtime windows stand without their page; an
// environment or a controller that fails for a while (its data folder still
// held by an earlier run's browser) is tried again, and one that never starts
// leaves the window blank without being taken for a missing runtime; the web
// view is set up as part of an application; a renderer that ended, or stays
// unresponsive past the grace time, is reloaded and an ended browser replaced;
// the variable that starts pages transparent stays out of the programs started
// afterwards; the page of a transparent window, or of one with a backdrop,
// starts transparent; Escape closes a window whose page has not loaded, when
// asked; quitting closes every controller.
#include <windows.h>
#include <knownfolders.h>

#include <gtest/gtest.h>

#include "platform/fake/fake_clock.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/process.h"
#include "platform/win32/text.h"
#include "platform/win32/webview2/web_view2.h"
#include "platform/win32/win32_backend.h"
#include "fake_runtime/fake_call.h"
#include "process_support.h"
#include "webview2_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::win32::Win32Backend;
using platform::win32::webview2::Retry;
using platform::win32::webview2::RuntimeRoots;
using platform::win32::webview2::WebView2Views;

host::WindowOptions options(const std::string& label) {
  host::WindowOptions o;
  o.label = label;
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

// Dispatches this thread's messages until `done` holds or five seconds pass.
bool serve_until(const std::function<bool()>& done) {
  const ULONGLONG until = GetTickCount64() + 5000;
  while (!done() && GetTickCount64() < until) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    win32_test::pump_messages();
  }
  return done();
}

// The stand-in runtime's exports.
struct FakeRuntime {
  const FakeRuntimeCall* call = nullptr;
  FakeRuntimeState* state = nullptr;
  int (*fail_process)(int kind, int index) = nullptr;
  int (*raise)(int slot, const wchar_t* uri) = nullptr;
  int (*post_message)(const wchar_t* source, const wchar_t* text) = nullptr;
  int (*press_key)(int kind, int virtual_key) = nullptr;
  void (*reset)() = nullptr;  // back to the defaults, the record emptied

  // Calls of a method (kind and slot), with that first argument when given.
  int count(int kind, int slot, std::optional<long long> arg = std::nullopt) const {
    int n = 0;
    for (int i = 0; i < state->record_count; ++i) {
      const FakeRecord& r = state->records[i];
      if (r.kind == kind && r.slot == slot && (!arg || r.arg == *arg)) ++n;
    }
    return n;
  }
};

class WebView2WindowTest : public win32_test::RuntimeInstallTest {
 protected:
  // Registers the stand-in runtime for this user, with its defaults.
  FakeRuntime install_fake_runtime() {
    set_value({HKEY_CURRENT_USER, 0}, win32_test::kClientKey, L"pv", L"130.0.2849.80");
    const fs::path dll =
        install(application_folder(roots_.local_app_data, L"130.0.2849.80"), win32_test::fake_runtime_library());
    // The same module the backend loads; it stays loaded (the stand-in never
    // says it can be unloaded), so its record outlives the backend.
    HMODULE module = LoadLibraryW(dll.c_str());
    auto get = [module](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
    FakeRuntime fake;
    fake.reset = reinterpret_cast<void (*)()>(get("fake_runtime_reset"));
    fake.reset();
    fake.call = reinterpret_cast<const FakeRuntimeCall* (*)()>(get("fake_runtime_last_call"))();
    fake.state = reinterpret_cast<FakeRuntimeState* (*)()>(get("fake_runtime_state"))();
    fake.fail_process = reinterpret_cast<int (*)(int, int)>(get("fake_runtime_fail_process"));
    fake.raise = reinterpret_cast<int (*)(int, const wchar_t*)>(get("fake_runtime_raise"));
    fake.post_message = reinterpret_cast<int (*)(const wchar_t*, const wchar_t*)>(get("fake_runtime_post_message"));
    fake.press_key = reinterpret_cast<int (*)(int, int)>(get("fake_runtime_press_key"));
    return fake;
  }

  // A backend with quick retries, serving its pages' data from a folder of
  // the test's own; its web views tell time by `clock`.
  std::unique_ptr<Win32Backend> backend(Retry retry = {3, 10ms}) {
    auto made = std::make_unique<Win32Backend>(std::make_unique<WebView2Views>(roots_, retry, clock));
    identifier_ = win32_test::unique_name("com.pelmoran.webview2-test");
    EXPECT_TRUE(made->claim_single_instance(identifier_));
    return made;
  }

  void TearDown() override {
    if (!identifier_.empty()) {
      std::error_code ignored;
      fs::remove_all(*platform::win32::known_folder(FOLDERID_LocalAppData) / platform::win32::widen(identifier_),
                     ignored);
    }
    RuntimeInstallTest::TearDown();
  }

  std::string identifier_;
  platform::fake::FakeClock clock;
};

// Runs what the backend's loop has been given so far (a page's failure is
// handled from it) and answers once it has.
bool settle(Win32Backend& b) {
  bool ran = false;
  b.post([&] { ran = true; });
  return serve_until([&] { return ran; });
}

TEST_F(WebView2WindowTest, WithoutARuntimeWindowsStandWithoutTheirPage) {
  Win32Backend backend{std::make_unique<WebView2Views>(roots_)};
  EXPECT_EQ(backend.missing_web_view(), std::nullopt) << "nothing is known before a window is built";
  auto id = backend.create_window(options("main"));
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(backend.missing_web_view(), "WebView2 runtime not found: install the Microsoft Edge WebView2 Runtime");
  EXPECT_EQ(backend.web_view_failure(), std::nullopt);
  EXPECT_EQ(program_windows_of_this_thread(), 1);

  // The window serves as any other; what is meant for its page goes nowhere.
  backend.post_to_page(*id, R"({"event":"x"})");
  ASSERT_TRUE(backend.show(*id).ok());
  EXPECT_TRUE(*backend.is_visible(*id));
  ASSERT_TRUE(backend.set_focus(*id).ok());
  ASSERT_TRUE(backend.set_size(*id, {host::Unit::physical, 80, 40}).ok());
  EXPECT_EQ(*backend.inner_size(*id), (host::Size{80, 40}));

  // The runtime is not sought again: one installed meanwhile goes unused.
  const FakeRuntime fake = install_fake_runtime();
  ASSERT_TRUE(backend.create_window(options("pop")).ok());
  EXPECT_EQ(fake.call->calls, 0);
  EXPECT_EQ(program_windows_of_this_thread(), 2);
}

TEST_F(WebView2WindowTest, AnEnvironmentThatNeverStartsIsTriedAgainPerWindowAndNotTakenForAMissingRuntime) {
  const FakeRuntime fake = install_fake_runtime();
  fake.state->environment_failures = 1000;
  auto b = backend();
  win32_test::RecordingSink sink;
  bool task_ran_during_creation = false;
  std::vector<std::string> created;
  std::optional<std::string> missing, failure;
  win32_test::run_loop(*b, sink, [&] {
    b->post([&] { task_ran_during_creation = true; });
    for (const char* label : {"main", "pop"}) {
      auto id = b->create_window(options(label));
      created.push_back(id.ok() ? "" : id.error());
    }
    missing = b->missing_web_view();
    failure = b->web_view_failure();
    b->exit(0);
  });

  EXPECT_TRUE(task_ran_during_creation);
  EXPECT_EQ(created, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(program_windows_of_this_thread(), 2);
  EXPECT_EQ(missing, std::nullopt) << "the runtime is there";
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->rfind("cannot start the WebView2 runtime: ", 0), 0u) << *failure;
  EXPECT_NE(failure->find("(0x80070005)"), std::string::npos) << *failure;

  EXPECT_EQ(fake.call->calls, 6);  // three attempts for each window
  EXPECT_TRUE(fake.call->check_running_instance);
  EXPECT_EQ(fake.call->runtime_type, 0);  // the installed Evergreen runtime
  EXPECT_FALSE(fake.call->had_options);
  EXPECT_EQ(std::wstring(fake.call->default_background), L"00000000");  // no white page before the first paint
  const fs::path folder =
      *platform::win32::known_folder(FOLDERID_LocalAppData) / platform::win32::widen(identifier_) / L"EBWebView";
  EXPECT_EQ(fs::path(fake.call->user_data_folder), folder);
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(WebView2WindowTest, AnEnvironmentThatIsNotOneIsAFailureOfThatWindow) {
  const FakeRuntime fake = install_fake_runtime();
  fake.state->environment_not_an_environment = true;
  auto b = backend({2, 10ms});
  win32_test::RecordingSink sink;
  host::Result<host::WindowId> id = host::fail("not made");
  win32_test::run_loop(*b, sink, [&] {
    id = b->create_window(options("main"));
    b->exit(0);
  });
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(b->missing_web_view(), std::nullopt);
  ASSERT_TRUE(b->web_view_failure().has_value());
  EXPECT_NE(b->web_view_failure()->find("0x80004002"), std::string::npos) << *b->web_view_failure();
  EXPECT_EQ(fake.state->controllers_asked, 0);
}

// Right after an abrupt end, the old browser still holds the data folder.
TEST_F(WebView2WindowTest, AFolderStillInUseForAWhileEndsInPagesAndNoNotice) {
  struct Case {
    const char* name;
    int environment_failures;
    HRESULT environment_error;
    int controller_failures;
    int environment_calls;
    int controller_calls;
  };
  const Case cases[] = {
      {"the environment", 2, static_cast<HRESULT>(0x8007139F), 0, 3, 1},
      {"the environment, in use by another process", 2, static_cast<HRESULT>(0x800700AA), 0, 3, 1},
      {"the controller", 0, S_OK, 2, 1, 3},
  };
  const FakeRuntime fake = install_fake_runtime();
  for (const auto& c : cases) {
    fake.reset();
    fake.state->environment_failures = c.environment_failures;
    fake.state->environment_error = c.environment_error;
    fake.state->controller_failures = c.controller_failures;
    fake.state->controller_error = static_cast<HRESULT>(0x8007139F);
    auto b = backend({5, 10ms});
    win32_test::RecordingSink sink;
    host::Result<host::WindowId> id = host::fail("not made");
    win32_test::run_loop(*b, sink, [&] {
      id = b->create_window(options("main"));
      b->exit(0);
    });
    ASSERT_TRUE(id.ok()) << c.name << ": " << id.error();
    EXPECT_EQ(b->missing_web_view(), std::nullopt) << c.name;
    EXPECT_EQ(b->web_view_failure(), std::nullopt) << c.name;
    EXPECT_EQ(fake.call->calls, c.environment_calls) << c.name;
    EXPECT_EQ(fake.state->controllers_asked, c.controller_calls) << c.name;
    EXPECT_EQ(fake.count(kFakeWebView, 5), 1) << c.name << ": the page was opened";
  }
}

TEST_F(WebView2WindowTest, TheWebViewIsSetUpAsAnApplication) {
  const FakeRuntime fake = install_fake_runtime();
  auto b = backend();
  win32_test::RecordingSink sink;
  std::vector<int> told;
  win32_test::run_loop(*b, sink, [&] {
    ASSERT_TRUE(b->create_window(options("main")).ok());
    told = {fake.raise(17, L"https://elsewhere.example/frame.html"), fake.raise(17, L"https://pelmoran.localhost/x.html"),
            fake.raise(23, nullptr), fake.raise(75, nullptr)};
    b->exit(0);
  });
  EXPECT_EQ(told, (std::vector<int>{1, 1, 1, 1}));

  // The page's input passes through this process first.
  EXPECT_EQ(fake.count(kFakeControllerOptions, 12, TRUE), 1);  // put_AllowHostInputProcessing
  EXPECT_EQ(fake.count(kFakeEnvironment, 21), 1);              // CreateCoreWebView2ControllerWithOptions
  EXPECT_EQ(fake.count(kFakeEnvironment, 3), 0);
  // No browser keys, pinch zoom or swipe navigation.
  EXPECT_EQ(fake.count(kFakeSettings, 24, FALSE), 1);  // put_AreBrowserAcceleratorKeysEnabled
  EXPECT_EQ(fake.count(kFakeSettings, 30, FALSE), 1);  // put_IsPinchZoomEnabled
  EXPECT_EQ(fake.count(kFakeSettings, 32, FALSE), 1);  // put_IsSwipeNavigationEnabled
  // A frame of another origin is stopped, one of the program's is not;
  // permissions are denied and downloads cancelled.
  EXPECT_EQ(fake.count(kFakeNavigationArgs, 8, TRUE), 1);  // put_Cancel
  EXPECT_EQ(fake.count(kFakePermissionArgs, 7, 2), 1);     // put_State(deny)
  EXPECT_EQ(fake.count(kFakeDownloadArgs, 5, TRUE), 1);    // put_Cancel
}

TEST_F(WebView2WindowTest, WithoutControllerOptionsTheControllerIsMadePlainly) {
  const FakeRuntime fake = install_fake_runtime();
  fake.state->offers_controller_options = false;
  auto b = backend();
  win32_test::RecordingSink sink;
  win32_test::run_loop(*b, sink, [&] {
    ASSERT_TRUE(b->create_window(options("main")).ok());
    b->exit(0);
  });
  EXPECT_EQ(fake.count(kFakeEnvironment, 3), 1);  // CreateCoreWebView2Controller
  EXPECT_EQ(fake.count(kFakeWebView, 5), 1);
}

TEST_F(WebView2WindowTest, AFailedRendererIsReloadedAndAnEndedBrowserIsReplacedForEveryWindow) {
  const FakeRuntime fake = install_fake_runtime();
  auto b = backend();
  win32_test::RecordingSink sink;
  std::vector<host::WindowId> ids;
  std::vector<host::WindowId> lost_after_renderer;
  int reloads = 0;
  bool rebuilt = false;
  win32_test::run_loop(*b, sink, [&] {
    for (const char* label : {"main", "pop"}) ids.push_back(*b->create_window(options(label)));
    // The second window's renderer ends, then the first one's hangs for good.
    fake.fail_process(1, 1);
    for (int report = 0; report < 3; ++report) {
      if (report > 0) clock.advance(6s);
      fake.fail_process(2, 0);
    }
    serve_until([&] { return fake.count(kFakeWebView, 31) == 2; });
    reloads = fake.count(kFakeWebView, 31);
    lost_after_renderer = sink.pages_lost;

    // The browser ends: every web view reports it, one new browser serves all.
    EXPECT_EQ(fake.fail_process(0, -1), 2);
    rebuilt = serve_until([&] { return fake.state->environments_made == 2 && fake.state->live_web_views == 2; });
    b->exit(0);
  });
  EXPECT_EQ(reloads, 2);
  EXPECT_EQ(lost_after_renderer, (std::vector<host::WindowId>{ids[1], ids[0]}));
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(fake.call->calls, 2);
  EXPECT_EQ(fake.state->controllers_asked, 4);
  EXPECT_EQ(fake.count(kFakeWebView, 5), 4) << "each window's page opened twice";
  EXPECT_EQ(sink.pages_lost, (std::vector<host::WindowId>{ids[1], ids[0], ids[0], ids[1]}));
  EXPECT_EQ(sink.page_lost_reasons,
            (std::vector<std::string>{"the page's process ended", "the page's process stopped answering",
                                      "the browser process ended", "the browser process ended"}));
}

// The runtime repeats its report while a renderer stays unresponsive.
TEST_F(WebView2WindowTest, AnUnresponsiveRendererIsReloadedOnlyWhenItStaysSoPastTheGrace) {
  const FakeRuntime fake = install_fake_runtime();
  auto b = backend();
  win32_test::RecordingSink sink;
  struct Step {
    const char* what;
    std::chrono::seconds after;  // since the step before
    int kind;                    // of the report: 2 unresponsive, 1 exited
    int reloads;                 // in all, once the report is handled
  };
  const Step steps[] = {
      {"a busy page", 0s, 2, 0},
      {"still busy within the grace", 6s, 2, 0},
      {"answering again: no report for longer than the grace", 30s, 2, 0},
      {"busy again, within the grace of its own start", 6s, 2, 0},
      {"still unresponsive past the grace", 6s, 2, 1},
      {"a report after the reload starts anew", 3s, 2, 1},
      {"an ended renderer at once", 1s, 1, 2},
      {"its successor, busy", 1s, 2, 2},
  };
  std::vector<int> reloads;
  win32_test::run_loop(*b, sink, [&] {
    ASSERT_TRUE(b->create_window(options("main")).ok());
    for (const auto& step : steps) {
      clock.advance(step.after);
      EXPECT_EQ(fake.fail_process(step.kind, 0), 1) << step.what;
      EXPECT_TRUE(settle(*b)) << step.what;
      reloads.push_back(fake.count(kFakeWebView, 31));
    }
    b->exit(0);
  });
  ASSERT_EQ(reloads.size(), std::size(steps));
  for (size_t i = 0; i < reloads.size(); ++i) EXPECT_EQ(reloads[i], steps[i].reloads) << steps[i].what;
}

// Only the runtime's browser reads it: another WebView2 program started from
// this one would draw transparent too.
TEST_F(WebView2WindowTest, TheTransparentBackgroundVariableStaysOutOfStartedPrograms) {
  constexpr wchar_t kVariable[] = L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR";
  const FakeRuntime fake = install_fake_runtime();
  struct Case {
    const wchar_t* before;  // the user's own value
    const char* child_sees;
  };
  const Case cases[] = {{nullptr, "(unset)"}, {L"FF203040", "FF203040"}};
  for (const auto& c : cases) {
    fake.reset();
    SetEnvironmentVariableW(kVariable, c.before);
    auto b = backend();
    win32_test::RecordingSink sink;
    std::string seen;
    win32_test::run_loop(*b, sink, [&] {
      ASSERT_TRUE(b->create_window(options("main")).ok());
      // As the program starts the transcriber, the downloader and PowerShell.
      SetEnvironmentVariableW(L"PELMORAN_TEST_CHILD", L"env");
      platform::win32::Win32Processes processes;
      platform::ProcessSpec spec;
      spec.program = win32_test::build_folder() / "pelmoran_test_child.exe";
      spec.args = {"WEBVIEW2_DEFAULT_BACKGROUND_COLOR"};
      spec.pipe_stdout = true;
      auto child = processes.spawn(spec);
      SetEnvironmentVariableW(L"PELMORAN_TEST_CHILD", nullptr);
      ASSERT_TRUE(child) << child.error();
      auto done = platform::collect(**child, true, false);
      ASSERT_TRUE(done) << done.error();
      seen = done->out;
      b->exit(0);
    });
    EXPECT_EQ(std::wstring(fake.call->default_background), L"00000000") << "the runtime still reads it";
    EXPECT_EQ(seen, c.child_sees);
  }
  SetEnvironmentVariableW(kVariable, nullptr);
}

// A transparent window's page, and the page over a window's own picture,
// start transparent: the controller is told so where the runtime lets it be
// told, and again once made. An opaque window's page is left white.
TEST_F(WebView2WindowTest, APageStartsTransparentOverATransparentWindowOrABackdrop) {
  struct Case {
    const char* name;
    bool transparent;
    bool backdrop;
    int told;  // calls of each of the two that set the default background (only ever transparent)
  };
  const Case cases[] = {
      {"a transparent window", true, false, 1},
      {"an opaque window", false, false, 0},
      {"an opaque window with a backdrop", false, true, 1},
  };
  const FakeRuntime fake = install_fake_runtime();
  for (const auto& c : cases) {
    fake.reset();
    auto b = backend();
    win32_test::RecordingSink sink;
    win32_test::run_loop(*b, sink, [&] {
      auto o = options("editor");
      o.transparent = c.transparent;
      if (c.backdrop) o.backdrop = host::Backdrop{1, 1, std::make_shared<std::vector<uint8_t>>(4, 0)};
      ASSERT_TRUE(b->create_window(o).ok());
      b->exit(0);
    });
    EXPECT_EQ(fake.count(kFakeControllerOptions, 10), c.told) << c.name;  // put_DefaultBackgroundColor
    EXPECT_EQ(fake.count(kFakeController, 27), c.told) << c.name;         // Controller2's
    EXPECT_EQ(fake.count(kFakeControllerOptions, 12, TRUE), 1) << c.name;
  }
}

// Until its page's script first speaks, nothing of the page could hear a
// key: Escape then closes a window that asks for it, whether the window
// itself or its page has the keyboard. Afterwards the key is the page's.
TEST_F(WebView2WindowTest, EscapeClosesAWindowOnlyUntilItsPageHasLoaded) {
  struct Case {
    const char* name;
    bool asked;      // escape_closes_while_loading
    bool loaded;     // a message of the page came first
    bool in_page;    // the page has the keyboard (else the window)
    bool closes;
  };
  const Case cases[] = {
      {"the window has the keyboard, its page has not loaded", true, false, false, true},
      {"the page has the keyboard and has not loaded", true, false, true, true},
      {"the window has the keyboard, its page has loaded", true, true, false, false},
      {"the page has the keyboard and has loaded", true, true, true, false},
      {"not asked, the window has the keyboard", false, false, false, false},
      {"not asked, the page has the keyboard", false, false, true, false},
  };
  const FakeRuntime fake = install_fake_runtime();
  for (const auto& c : cases) {
    fake.reset();
    auto b = backend();
    win32_test::RecordingSink sink;
    bool closed = false;
    int pages_told = 0;
    win32_test::run_loop(*b, sink, [&] {
      auto o = options("editor");
      o.escape_closes_while_loading = c.asked;
      auto id = b->create_window(o);
      ASSERT_TRUE(id.ok()) << id.error();
      const HWND hwnd = reinterpret_cast<HWND>(*b->native_handle(*id));
      if (c.loaded) {
        ASSERT_EQ(fake.post_message(L"https://pelmoran.localhost/index.html", L"{}"), 1);
      }
      if (c.in_page) {
        pages_told = fake.press_key(0, VK_ESCAPE);
        fake.press_key(1, VK_ESCAPE);
      } else {
        SendMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 1);
        SendMessageW(hwnd, WM_KEYUP, VK_ESCAPE, 0xC0000001);
      }
      // A close is carried out by the loop: waited for where it is due, and
      // otherwise given the loop's turn it would have had.
      if (c.closes) {
        closed = serve_until([&] { return !sink.destroyed.empty(); });
      } else {
        EXPECT_TRUE(settle(*b));
        closed = !sink.destroyed.empty();
      }
      b->exit(0);
    });
    EXPECT_EQ(closed, c.closes) << c.name;
    if (c.in_page) {
      EXPECT_EQ(pages_told, c.asked ? 1 : 0) << c.name << ": the key is watched only when asked";
      // Taken from the page only when it closes the window.
      EXPECT_EQ(fake.count(kFakeAcceleratorKeyArgs, 8, TRUE), c.closes ? 1 : 0) << c.name;  // put_Handled
    }
  }
}

TEST_F(WebView2WindowTest, QuittingClosesEveryController) {
  const FakeRuntime fake = install_fake_runtime();
  auto b = backend();
  win32_test::RecordingSink sink;
  win32_test::run_loop(*b, sink, [&] {
    for (const char* label : {"main", "pop", "note-a"}) ASSERT_TRUE(b->create_window(options(label)).ok());
    b->exit(0);
  });
  // The backend itself is still there: the process ends right after the loop.
  EXPECT_EQ(fake.count(kFakeController, 24), 3);  // Close
  EXPECT_EQ(fake.state->live_web_views, 0);
}

TEST_F(WebView2WindowTest, QuittingWhileWaitingEndsCreationAndTheLoop) {
  const FakeRuntime fake = install_fake_runtime();
  auto b = backend();
  win32_test::RecordingSink sink;
  std::string error;
  const int code = win32_test::run_loop(*b, sink, [&] {
    b->post([&] { b->exit(5); });
    auto id = b->create_window(options("main"));
    error = id.ok() ? "" : id.error();
  });
  EXPECT_EQ(code, 5);
  EXPECT_EQ(error, "cannot show the page of the window `main`: the program is ending");
  // Cut short, the wait says nothing about the runtime.
  EXPECT_EQ(b->missing_web_view(), std::nullopt);
  EXPECT_EQ(b->web_view_failure(), std::nullopt);
  EXPECT_EQ(fake.call->calls, 1);
}

}  // namespace
