// Windows with WebView2 pages, against the stand-in runtime library
// (fake_runtime/): a window comes at once and its page after it, made from
// the runtime's answers while the loop goes on; without a runtime windows
// stand without their page; an environment or a controller that fails for a
// while (its data folder still held by an earlier run's browser) is tried
// again, and a page that never starts is reported for that one window without
// being taken for a missing runtime; the web view is set up as part of an
// application; a renderer that ended, or stays unresponsive past the grace
// time, is reloaded and an ended browser replaced, also for windows whose page
// was on its way and through a second failure; a window destroyed before its
// page comes leaves no web view behind; the variable that starts pages
// transparent stays out of the programs started afterwards; the page of a
// transparent window, or of one with a backdrop, starts transparent; Escape
// closes a window whose page is not ready, when asked; quitting closes every
// controller, also while pages are being made.
#include <windows.h>
#include <knownfolders.h>

#include <gtest/gtest.h>

#include <algorithm>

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

  // Whether the window shows its page in a web view of the latest browser: a
  // message for the window reaches a web view that opened the page, whose
  // controller is not closed, and that was made after the latest environment.
  // (The stand-in numbers its objects in order of making, a controller right
  // before its web view.)
  bool has_live_page(Win32Backend& b, host::WindowId id) const {
    const int view = view_of(b, id);
    if (view == 0) return false;
    int latest_environment = 0;
    for (int i = 0; i < state->record_count; ++i) {
      if (state->records[i].kind == kFakeEnvironment) latest_environment = std::max(latest_environment, state->records[i].object);
    }
    return calls_on(view, kFakeWebView, 5) == 1 && calls_on(view - 1, kFakeController, 24) == 0 &&
           view > latest_environment;
  }

  // The stand-in's web view that a message for the window reaches; 0 for none.
  int view_of(Win32Backend& b, host::WindowId id) const {
    const int from = state->record_count;
    b.post_to_page(id, "{}");
    int view = 0;
    for (int i = from; i < state->record_count; ++i) {
      if (state->records[i].kind == kFakeWebView && state->records[i].slot == 33) view = state->records[i].object;
    }
    return view;
  }

  // Calls of a method on one object.
  int calls_on(int object, int kind, int slot) const {
    int n = 0;
    for (int i = 0; i < state->record_count; ++i) {
      const FakeRecord& r = state->records[i];
      if (r.object == object && r.kind == kind && r.slot == slot) ++n;
    }
    return n;
  }

  // Every one of the windows has its live page, and no other web view lives.
  bool only_live_pages(Win32Backend& b, const std::vector<host::WindowId>& ids) const {
    for (const auto id : ids) {
      if (!has_live_page(b, id)) return false;
    }
    return state->live_web_views == static_cast<int>(ids.size());
  }

  // Every controller asked for has been answered and closed.
  bool all_closed() const { return count(kFakeController, 24) == state->controllers_asked && state->live_web_views == 0; }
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
  win32_test::pump_messages();
  EXPECT_EQ(fake.call->calls, 0);
  EXPECT_EQ(program_windows_of_this_thread(), 2);
}

// A failed creation is not kept: the next window tries anew.
TEST_F(WebView2WindowTest, AnEnvironmentThatNeverStartsIsTriedAgainPerWindowAndNotTakenForAMissingRuntime) {
  const FakeRuntime fake = install_fake_runtime();
  fake.state->environment_failures = 1000;
  auto b = backend();
  win32_test::RecordingSink sink;
  std::vector<host::WindowId> ids;
  std::optional<std::string> missing;
  win32_test::run_loop(*b, sink, [&] {
    for (const char* label : {"main", "pop"}) {
      auto id = b->create_window(options(label));
      ASSERT_TRUE(id.ok()) << id.error();
      ids.push_back(*id);
      EXPECT_TRUE(serve_until([&] { return sink.pages_lost.size() == ids.size(); })) << label;
    }
    missing = b->missing_web_view();
    b->exit(0);
  });

  EXPECT_EQ(program_windows_of_this_thread(), 2);
  EXPECT_EQ(missing, std::nullopt) << "the runtime is there";
  EXPECT_EQ(sink.pages_lost, ids);
  for (const auto& why : sink.page_lost_reasons) {
    EXPECT_EQ(why.rfind("the page could not be made: cannot start the WebView2 runtime: ", 0), 0u) << why;
    EXPECT_NE(why.find("(0x80070005)"), std::string::npos) << why;
  }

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
    EXPECT_TRUE(serve_until([&] { return !sink.pages_lost.empty(); }));
    b->exit(0);
  });
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(b->missing_web_view(), std::nullopt);
  EXPECT_EQ(sink.pages_lost, (std::vector<host::WindowId>{*id}));
  ASSERT_EQ(sink.page_lost_reasons.size(), 1u);
  EXPECT_NE(sink.page_lost_reasons[0].find("0x80004002"), std::string::npos) << sink.page_lost_reasons[0];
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
      // With no page to hear of a browser that ended, each try asks for a new environment.
      {"the controller", 0, S_OK, 2, 3, 3},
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
    bool live = false;
    win32_test::run_loop(*b, sink, [&] {
      auto id = b->create_window(options("main"));
      ASSERT_TRUE(id.ok()) << c.name << ": " << id.error();
      live = serve_until([&] { return fake.has_live_page(*b, *id); });
      b->exit(0);
    });
    EXPECT_TRUE(live) << c.name;
    EXPECT_EQ(b->missing_web_view(), std::nullopt) << c.name;
    EXPECT_TRUE(sink.pages_lost.empty()) << c.name;
    EXPECT_EQ(fake.call->calls, c.environment_calls) << c.name;
    EXPECT_EQ(fake.state->controllers_asked, c.controller_calls) << c.name;
    EXPECT_EQ(fake.count(kFakeWebView, 5), 1) << c.name << ": the page was opened";
  }
}

// Built while the environment is being made (a start after a crash, a
// shortcut pressed meanwhile): nothing waits for it, and it is made once for all.
TEST_F(WebView2WindowTest, WindowsBuiltWhileTheEnvironmentIsMadeAllGetTheirPagesFromOneEnvironment) {
  const FakeRuntime fake = install_fake_runtime();
  fake.state->answer_delay_ms = 300;
  auto b = backend();
  win32_test::RecordingSink sink;
  std::vector<host::WindowId> ids;
  bool answered_before_the_others = true;
  bool live = false;
  win32_test::run_loop(*b, sink, [&] {
    ids.push_back(*b->create_window(options("main")));
    // From the loop, as a shortcut or a posted task comes.
    b->post([&] {
      answered_before_the_others = fake.call->answered;
      for (const char* label : {"cards", "note-a"}) ids.push_back(*b->create_window(options(label)));
    });
    live = serve_until([&] { return ids.size() == 3 && fake.only_live_pages(*b, ids); });
    b->exit(0);
  });
  EXPECT_FALSE(answered_before_the_others);
  EXPECT_TRUE(live);
  EXPECT_EQ(fake.call->calls, 1);
  EXPECT_EQ(fake.state->environments_made, 1);
  EXPECT_EQ(fake.state->controllers_asked, 3);
  EXPECT_TRUE(sink.pages_lost.empty());
}

TEST_F(WebView2WindowTest, TheWebViewIsSetUpAsAnApplication) {
  const FakeRuntime fake = install_fake_runtime();
  auto b = backend();
  win32_test::RecordingSink sink;
  std::vector<int> told;
  win32_test::run_loop(*b, sink, [&] {
    auto id = b->create_window(options("main"));
    ASSERT_TRUE(id.ok());
    ASSERT_TRUE(serve_until([&] { return fake.has_live_page(*b, *id); }));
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
  bool live = false;
  win32_test::run_loop(*b, sink, [&] {
    auto id = b->create_window(options("main"));
    live = id.ok() && serve_until([&] { return fake.has_live_page(*b, *id); });
    b->exit(0);
  });
  EXPECT_TRUE(live);
  EXPECT_EQ(fake.count(kFakeEnvironment, 3), 1);  // CreateCoreWebView2Controller
}

// The window comes at once; its page when the view is there, and the keyboard
// goes on to it if the window still has it then.
TEST_F(WebView2WindowTest, AFocusedWindowsPageGetsTheKeyboardWhenItComes) {
  struct Case {
    const char* name;
    bool focused;
    bool keyboard_leaves;  // to another window before the page comes
    int page_focused;
  };
  const Case cases[] = {
      {"created focused", true, false, 1},
      {"created without focus", false, false, 0},
      {"created focused, the keyboard gone elsewhere", true, true, 0},
  };
  const FakeRuntime fake = install_fake_runtime();
  for (const auto& c : cases) {
    fake.reset();
    auto b = backend();
    win32_test::RecordingSink sink;
    int view = 0;
    win32_test::run_loop(*b, sink, [&] {
      auto o = options("main");
      o.visible = true;
      o.focused = c.focused;
      auto id = b->create_window(o);
      ASSERT_TRUE(id.ok());
      if (c.keyboard_leaves) {
        auto other = options("other");
        other.visible = true;
        other.focused = true;
        ASSERT_TRUE(b->create_window(other).ok());
      }
      EXPECT_TRUE(serve_until([&] { return fake.has_live_page(*b, *id); })) << c.name;
      view = fake.view_of(*b, *id);
      b->exit(0);
    });
    EXPECT_EQ(fake.calls_on(view - 1, kFakeController, 12), c.page_focused) << c.name;  // MoveFocus
  }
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
    ASSERT_TRUE(serve_until([&] { return fake.only_live_pages(*b, ids); }));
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
    rebuilt = serve_until([&] { return fake.state->environments_made == 2 && fake.only_live_pages(*b, ids); });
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
    auto id = b->create_window(options("main"));
    ASSERT_TRUE(id.ok() && serve_until([&] { return fake.has_live_page(*b, *id); }));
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
      auto id = b->create_window(options("main"));
      ASSERT_TRUE(id.ok() && serve_until([&] { return fake.has_live_page(*b, *id); }));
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
      auto id = b->create_window(o);
      ASSERT_TRUE(id.ok() && serve_until([&] { return fake.has_live_page(*b, *id); }));
      b->exit(0);
    });
    EXPECT_EQ(fake.count(kFakeControllerOptions, 10), c.told) << c.name;  // put_DefaultBackgroundColor
    EXPECT_EQ(fake.count(kFakeController, 27), c.told) << c.name;         // Controller2's
    EXPECT_EQ(fake.count(kFakeControllerOptions, 12, TRUE), 1) << c.name;
  }
}

// Until its page says it is ready, the page may not hear a key: Escape then
// closes a window that asks for it, whether the window itself or its page has
// the keyboard. Afterwards the key is the page's, until a new page loads.
TEST_F(WebView2WindowTest, EscapeClosesAWindowOnlyUntilItsPageIsReady) {
  enum class Page { coming, made, ready, reloaded };  // reloaded: ready, then its renderer ended
  struct Case {
    const char* name;
    bool asked;    // escape_closes_while_loading
    Page page;     // when the key comes
    bool in_page;  // the page has the keyboard (else the window)
    bool closes;
  };
  const Case cases[] = {
      {"the window has the keyboard, its page still on its way", true, Page::coming, false, true},
      {"the window has the keyboard, its page not ready", true, Page::made, false, true},
      {"the page has the keyboard and is not ready", true, Page::made, true, true},
      {"the window has the keyboard, its page ready", true, Page::ready, false, false},
      {"the page has the keyboard and is ready", true, Page::ready, true, false},
      {"the page has the keyboard, loaded again after it was ready", true, Page::reloaded, true, true},
      {"not asked, the window has the keyboard", false, Page::made, false, false},
      {"not asked, the page has the keyboard", false, Page::made, true, false},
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
      if (c.page != Page::coming) {
        ASSERT_TRUE(serve_until([&] { return fake.has_live_page(*b, *id); })) << c.name;
      }
      if (c.page == Page::ready || c.page == Page::reloaded) b->page_ready(*id);
      if (c.page == Page::reloaded) {
        ASSERT_EQ(fake.fail_process(1, 0), 1);
        ASSERT_TRUE(serve_until([&] { return fake.count(kFakeWebView, 31) == 1; })) << c.name;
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

// A browser that ends while a window's page is on its way (the cards window
// built at start, a note): that window too ends with a page of the new
// browser, and nothing of it is reported lost.
TEST_F(WebView2WindowTest, ABrowserEndingWhileAPageIsOnItsWayEndsWithThatPageOnTheNewBrowser) {
  const FakeRuntime fake = install_fake_runtime();
  auto b = backend();
  win32_test::RecordingSink sink;
  std::vector<host::WindowId> ids;
  bool cards_was_coming = false;
  bool rebuilt = false;
  win32_test::run_loop(*b, sink, [&] {
    ids.push_back(*b->create_window(options("main")));
    ASSERT_TRUE(serve_until([&] { return fake.has_live_page(*b, ids[0]); }));
    fake.state->answer_delay_ms = 300;
    ids.push_back(*b->create_window(options("cards")));
    ASSERT_TRUE(serve_until([&] { return fake.state->controllers_asked == 2; }));
    cards_was_coming = fake.view_of(*b, ids[1]) == 0;
    ASSERT_EQ(fake.fail_process(0, 0), 1);
    // The old browser's view of main and the late controller of cards are closed.
    rebuilt = serve_until([&] {
      return fake.state->environments_made == 2 && fake.only_live_pages(*b, ids) && fake.count(kFakeController, 24) == 2;
    });
    b->exit(0);
  });
  EXPECT_TRUE(cards_was_coming);
  EXPECT_TRUE(rebuilt);
  EXPECT_EQ(sink.pages_lost, (std::vector<host::WindowId>{ids[0]}));
}

// The browser ends again while the pages are rebuilt: the last rebuild wins,
// and every window shows a page of the latest browser.
TEST_F(WebView2WindowTest, ASecondBrowserEndingDuringARebuildLeavesEveryPageOnTheLatestBrowser) {
  const FakeRuntime fake = install_fake_runtime();
  // The first controller of the rebuild fails and waits to be tried again,
  // long enough for the second ending to find the rebuild half done.
  auto b = backend({3, 2000ms});
  win32_test::RecordingSink sink;
  std::vector<host::WindowId> ids;
  bool half_done = false;
  bool rebuilt = false;
  win32_test::run_loop(*b, sink, [&] {
    for (const char* label : {"main", "cards"}) ids.push_back(*b->create_window(options(label)));
    ASSERT_TRUE(serve_until([&] { return fake.only_live_pages(*b, ids); }));
    fake.state->controller_failures = 1;
    ASSERT_EQ(fake.fail_process(0, -1), 2);
    half_done = serve_until([&] { return fake.state->environments_made == 2 && fake.state->live_web_views == 1; });
    ASSERT_EQ(fake.fail_process(0, -1), 1);
    rebuilt = serve_until([&] { return fake.state->environments_made == 3 && fake.only_live_pages(*b, ids); });
    b->exit(0);
  });
  EXPECT_TRUE(half_done);
  EXPECT_TRUE(rebuilt);
  EXPECT_EQ(fake.call->calls, 3);
}

// Destroyed by the program or closed by the user before its page comes: the
// page is given up, a controller that still comes is closed, and the other
// window keeps its own.
TEST_F(WebView2WindowTest, AWindowGoneBeforeItsPageComesLeavesNoWebViewBehind) {
  enum class Stage { environment, controller, rebuild };
  struct Case {
    const char* name;
    Stage stage;
    bool by_user;       // closed (else destroyed by the program)
    int controllers;    // asked in all
    int closed;         // of those, closed
  };
  const Case cases[] = {
      {"destroyed while the environment is made", Stage::environment, false, 1, 0},
      {"closed while the environment is made", Stage::environment, true, 1, 0},
      {"destroyed while its controller is made", Stage::controller, false, 2, 1},
      {"closed while its controller is made", Stage::controller, true, 2, 1},
      {"destroyed while its page is rebuilt", Stage::rebuild, false, 4, 3},
      {"closed while its page is rebuilt", Stage::rebuild, true, 4, 3},
  };
  const FakeRuntime fake = install_fake_runtime();
  for (const auto& c : cases) {
    fake.reset();
    auto b = backend();
    win32_test::RecordingSink sink;
    bool kept = false;
    win32_test::run_loop(*b, sink, [&] {
      const host::WindowId keep = *b->create_window(options("main"));
      const host::WindowId gone = *b->create_window(options("note-a"));
      if (c.stage == Stage::rebuild) {
        ASSERT_TRUE(serve_until([&] { return fake.only_live_pages(*b, {keep, gone}); })) << c.name;
        ASSERT_EQ(fake.fail_process(0, -1), 2);
      }
      fake.state->answer_delay_ms = 300;
      if (c.stage != Stage::environment) {
        ASSERT_TRUE(serve_until([&] { return fake.state->controllers_asked == c.controllers; })) << c.name;
      }
      if (c.by_user) {
        ASSERT_TRUE(b->close(gone).ok());
        ASSERT_TRUE(serve_until([&] { return sink.destroyed.size() == 1; })) << c.name;
      } else {
        ASSERT_TRUE(b->destroy(gone).ok());
      }
      kept = serve_until([&] {
        return fake.only_live_pages(*b, {keep}) && fake.count(kFakeController, 24) == c.closed;
      });
      b->exit(0);
    });
    EXPECT_TRUE(kept) << c.name;
    EXPECT_EQ(fake.state->controllers_asked, c.controllers) << c.name;
    EXPECT_EQ(sink.destroyed.size(), 1u) << c.name;
  }
}

// A page that cannot be made is that window's alone: the window stands
// without it and hears why; the others keep theirs, and the next window
// tries anew.
TEST_F(WebView2WindowTest, APageThatCannotBeMadeIsReportedForItsWindowAlone) {
  const FakeRuntime fake = install_fake_runtime();
  auto b = backend();
  win32_test::RecordingSink sink;
  host::WindowId main = 0, editor = 0, note = 0;
  bool others_live = false;
  win32_test::run_loop(*b, sink, [&] {
    main = *b->create_window(options("main"));
    ASSERT_TRUE(serve_until([&] { return fake.has_live_page(*b, main); }));
    fake.state->controller_failures = 3;
    editor = *b->create_window(options("editor"));
    ASSERT_TRUE(serve_until([&] { return !sink.pages_lost.empty(); }));
    note = *b->create_window(options("note-a"));
    others_live = serve_until([&] { return fake.only_live_pages(*b, {main, note}); });
    b->exit(0);
  });
  EXPECT_TRUE(others_live);
  EXPECT_EQ(sink.pages_lost, (std::vector<host::WindowId>{editor}));
  ASSERT_EQ(sink.page_lost_reasons.size(), 1u);
  EXPECT_EQ(sink.page_lost_reasons[0], "the page could not be made: cannot create the web view: " +
                                           platform::win32::hresult_text(kFakeRuntimeError));
  EXPECT_EQ(program_windows_of_this_thread(), 3);
}

TEST_F(WebView2WindowTest, QuittingClosesEveryController) {
  const FakeRuntime fake = install_fake_runtime();
  auto b = backend();
  win32_test::RecordingSink sink;
  win32_test::run_loop(*b, sink, [&] {
    std::vector<host::WindowId> ids;
    for (const char* label : {"main", "pop", "note-a"}) ids.push_back(*b->create_window(options(label)));
    ASSERT_TRUE(serve_until([&] { return fake.only_live_pages(*b, ids); }));
    b->exit(0);
  });
  // The backend itself is still there: the process ends right after the loop.
  EXPECT_EQ(fake.count(kFakeController, 24), 3);  // Close
  EXPECT_EQ(fake.state->live_web_views, 0);
}

// A quit while pages are on their way ends the loop with its code; nothing is
// reported lost, and a controller that comes afterwards is closed.
TEST_F(WebView2WindowTest, QuittingWhilePagesAreMadeEndsTheLoopWithItsCode) {
  struct Case {
    const char* name;
    bool environment_made;  // else the quit comes while it is being made
    int code;
  };
  const Case cases[] = {
      {"while the environment is made", false, 0},
      {"while the controllers are made", true, 0},
      {"with a code of its own", true, 5},
  };
  const FakeRuntime fake = install_fake_runtime();
  for (const auto& c : cases) {
    fake.reset();
    fake.state->answer_delay_ms = 300;
    auto b = backend();
    win32_test::RecordingSink sink;
    const int code = win32_test::run_loop(*b, sink, [&] {
      for (const char* label : {"main", "cards"}) ASSERT_TRUE(b->create_window(options(label)).ok());
      if (c.environment_made) {
        ASSERT_TRUE(serve_until([&] { return fake.state->controllers_asked == 2; })) << c.name;
      }
      b->exit(c.code);
    });
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_TRUE(sink.pages_lost.empty()) << c.name;
    EXPECT_EQ(b->missing_web_view(), std::nullopt) << c.name;
    // What the runtime still answers is let go of.
    EXPECT_TRUE(serve_until([&] { return fake.call->answered && fake.all_closed(); })) << c.name;
    EXPECT_EQ(fake.state->controllers_asked, c.environment_made ? 2 : 0) << c.name;
  }
}

}  // namespace
