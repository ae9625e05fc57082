#pragma once
// The program with pages, watched from outside: the stand-in WebView2 runtime
// installed for the user where the program looks for one, the program started
// with a channel to it (fake_runtime_channel.h), its windows, and what the
// screen shows. One instance serves the tests in turn; a test that fails
// leaves it to be ended, and the next one starts it anew.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fake_runtime_channel.h"
#include "platform/win32/scoped_variable.h"
#include "program_support.h"
#include "screen_watch.h"
#include "webview2_test_support.h"

namespace win32_test {

// A call of a page, as its script sends it.
inline std::string page_call(const std::string& command, const std::string& args) {
  static int calls = 0;
  return "{\"t\":\"invoke\",\"id\":" + std::to_string(++calls) + ",\"cmd\":\"" + command + "\",\"args\":" + args + "}";
}

// Public: the tests' tables of cases use it too.
class ProgramPagesTest : public ::testing::Test {
 public:
  // A cold runtime takes about this long to start its browser, and as long
  // for each web view.
  static constexpr LONG kColdStartMs = 800;
  // Long enough that what a test does "while it is being made" surely comes
  // before it is done.
  static constexpr LONG kSlowMs = 3000;
  // Long enough for any step of the program here, a few of its slowest waits.
  static constexpr DWORD kPatience = 20000;

  struct Instance {
    FakeRuntimeChannel channel;
    ChildProcess process;
    uintmax_t log_start = 0;
  };

  static void TearDownTestSuite() {
    instance_.reset();
    runtime_.reset();
  }

  void SetUp() override {
    if (!runtime_) {
      if (runtime_keys_present()) GTEST_SKIP() << "a WebView2 runtime is registered here: its keys are left alone";
      runtime_ = std::make_unique<RuntimeForUser>();
      ASSERT_TRUE(runtime_->installed()) << "the stand-in runtime could not be installed";
    }
  }

  // A test that failed may leave the program anywhere: the next one starts it anew.
  void TearDown() override {
    if (HasFailure()) instance_.reset();
  }

  // Starts the program anew, every creation taking kColdStartMs; returns once
  // it runs, before it is up.
  void start() {
    instance_.reset();
    if (platform::win32::Handle running{OpenMutexW(SYNCHRONIZE, FALSE, kInstanceMutex)}) {
      GTEST_SKIP() << "Pelmoran is running here already";
    }
    auto started = std::make_unique<Instance>();
    ASSERT_TRUE(started->channel.made()) << platform::win32::error_text(GetLastError());
    started->log_start = program_log_size();
    {
      const platform::win32::ScopedVariable channel(kFakeChannelVariable, started->channel.name().c_str());
      const platform::win32::ScopedVariable delay(kFakeDelayVariable, std::to_wstring(kColdStartMs).c_str());
      started->process = ChildProcess::start(program());
    }
    ASSERT_TRUE(started->process.started()) << platform::win32::error_text(GetLastError());
    instance_ = std::move(started);
  }

  // The running program, up (see up()); started when there is none.
  void ensure_up() {
    if (!instance_ || !instance_->process.running()) {
      start();
      if (IsSkipped() || HasFatalFailure()) return;
    }
    ASSERT_TRUE(wait_until([&] { return up(); }, kPatience)) << "the program did not come up\n" << situation();
  }

  // Set up, every page live, nothing being made, the mascot shown.
  bool up() const {
    const HWND main = mascot(), pop = cards();
    return tray() && main && IsWindowVisible(main) && live(main) && pop && live(pop) && !channel().making();
  }

  FakeRuntimeChannel& channel() const { return instance_->channel; }
  const ChildProcess& process() const { return instance_->process; }
  std::string log_text() const { return program_log_since(instance_->log_start); }
  bool live(HWND window) const { return window && channel().live(window); }

  HWND tray() const {
    const auto found = windows_of(process().id(), L"Pelmoran.Tray");
    return found.size() == 1 ? found[0] : nullptr;
  }
  // The program's windows of that title, shown or not.
  std::vector<HWND> titled(const std::wstring& title) const {
    std::vector<HWND> out;
    for (HWND hwnd : windows_of(process().id(), L"Pelmoran.Window")) {
      if (text_of(hwnd) == title) out.push_back(hwnd);
    }
    return out;
  }
  std::vector<HWND> editors() const { return titled(L"Pelmoran Shot"); }
  std::vector<HWND> notes() const { return titled(L"Pelmoran Not"); }
  // The mascot and the cards window share their title; the mascot is the small one.
  HWND mascot() const { return one_titled_pelmoran(true); }
  HWND cards() const { return one_titled_pelmoran(false); }

  // The one editor, shown; none while there is another or none.
  HWND shown_editor() const {
    const auto all = editors();
    return all.size() == 1 && IsWindowVisible(all[0]) ? all[0] : nullptr;
  }

  // Ends the browser process; whether the program then makes its environment again.
  bool end_browser() {
    const LONG ends = channel().read().browser_ends;
    channel().end_browser();
    return wait_until([&] {
      const FakeChannel now = channel().read();
      return now.browser_ends > ends && now.environments_asked > now.environments_answered;
    });
  }

  // Whether the program's thread answers a message within five seconds.
  bool tray_answers() const {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(tray(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored) != 0;
  }

  // Escape closes the editor (its page never says it is ready), the mascot
  // stays or comes back, and nothing is left being made.
  void close_editor_with_escape() {
    HWND editor = shown_editor();
    ASSERT_NE(editor, nullptr) << situation();
    ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == editor; }))
        << "the editor did not take the keyboard\n" << situation();
    press_key(VK_ESCAPE);
    EXPECT_TRUE(wait_until([&] { return editors().empty() && IsWindowVisible(mascot()) && !channel().making(); },
                           kPatience))
        << "Escape did not close the editor, or the mascot did not stay\n" << situation();
  }

  // Ctrl+Alt+S opens an editor with a live page, which Escape closes.
  void capture_opens_its_editor() {
    press_shortcut('S');
    ASSERT_TRUE(wait_until([&] { return live(shown_editor()); }, kPatience))
        << "Ctrl+Alt+S opened no editor with a page\n" << situation();
    close_editor_with_escape();
  }

  // What the program shows and does now, for a failure's message.
  std::string situation() const {
    std::ostringstream out;
    if (!instance_) return "no program";
    const auto ended = process().wait(0);
    out << "program " << (ended ? "ended with exit code " + std::to_string(*ended) : std::string("running"))
        << "; tray " << (tray() ? "up" : "missing")
        << "\nwindows:\n";
    for (HWND hwnd : windows_of(process().id(), L"Pelmoran.Window")) {
      RECT r{};
      GetWindowRect(hwnd, &r);
      out << "  \"" << platform::win32::narrow(text_of(hwnd)) << "\" " << r.right - r.left << "x" << r.bottom - r.top
          << (IsWindowVisible(hwnd) ? " shown" : " hidden") << (channel().live(hwnd) ? ", page live" : "")
          << (channel().pending(hwnd) ? ", page being made" : "") << "\n";
    }
    const FakeChannel now = channel().read();
    out << "runtime: " << now.environments_asked << " environments asked, " << now.environments_made << " made, "
        << now.browser_ends << " browser ends, " << now.pending_count << " web views being made, "
        << now.messages_delivered << " page messages delivered\nlog:\n";
    const auto lines = lines_of(log_text());
    for (size_t i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i) out << "  " << lines[i] << "\n";
    return out.str();
  }

  static inline std::unique_ptr<RuntimeForUser> runtime_;
  static inline std::unique_ptr<Instance> instance_;

 private:
  HWND one_titled_pelmoran(bool small) const {
    for (HWND hwnd : titled(L"Pelmoran")) {
      RECT r{};
      GetWindowRect(hwnd, &r);
      if ((r.right - r.left == kMascotSize) == small) return hwnd;
    }
    return nullptr;
  }
};

}  // namespace win32_test
