// Window operations asked through the application from another thread are
// carried out on the main thread, which owns the windows, while its loop
// goes on serving.
#include <gtest/gtest.h>

#include <thread>

#include "host/app.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/media.h"
#include "platform/microphone.h"
#include "platform/screen.h"
#include "platform/text_recognition.h"
#include "platform/platform.h"
#include "platform/win32/brightness.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/process.h"
#include "platform/win32/audio/core_audio.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/settings_store.h"
#include "platform/win32/system_figures.h"
#include "platform/win32/system_desktop.h"
#include "platform/win32/system_shell.h"
#include "platform/win32/win32_backend.h"
#include "win32_test_support.h"

namespace {

using host::Unit;
using platform::win32::Win32Backend;

// A small, undecorated window that is never shown at creation. Its fixed label is what
// get_window("worker") looks up later.
host::WindowOptions worker_window() {
  host::WindowOptions o;
  o.label = "worker";
  o.title = "Worker";
  o.size = {Unit::physical, 120, 80};
  o.decorations = false;
  o.visible = false;
  return o;
}

// What the worker saw of each operation.
struct Seen {
  // Each default except created differs from the value the test expects. A step the worker never
  // reaches therefore shows up as a failed check.
  bool worker_is_main = true;
  // Empty when creation succeeded; the test asserts on this before reading the other fields.
  std::string created;  // the error, when creation failed
  DWORD owner_thread = 0;
  host::Point position;
  host::Size size;
  bool visible = false;
  DWORD ex_style = 0;
  bool hidden = false;
  bool destroyed = false;
  bool window_left = true;
  bool label_left = true;
};

TEST(AppThreadsTest, WindowOperationsFromAWorkerRunOnTheMainThread) {
  Win32Backend backend{win32_test::plain_windows()};
  platform::win32::KnownFolders folders;
  platform::win32::SystemShell shell;
  platform::win32::SystemDesktop desktop;
  platform::win32::audio::CoreAudio audio;
  platform::win32::SystemClipboard clipboard;
  platform::win32::SystemKeyboard keyboard;
  platform::win32::Win32Processes processes;
  platform::win32::Win32Brightness brightness(processes);
  platform::win32::Win32SystemFigures figures;
  platform::win32::RegistrySettings settings;
  platform::Platform services{folders, shell, desktop, platform::system_file_system(), platform::system_clock(),
                              clipboard, keyboard, platform::system_media_sessions(), platform::system_microphone(),
                              platform::system_screen_capture(), platform::system_text_recognizer(), audio, processes,
                              brightness, figures, settings, std::nullopt};
  host::ThreadPoolRunner runner;
  host::App app(host::AppConfig{"com.pelmoran.threads-test", "Pelmoran", "1.2.0", {}}, backend, services, runner);

  Seen seen;
  std::thread worker;
  // The setup callback starts the worker and returns at once. The main thread goes on into its
  // loop and serves the worker's calls, which would otherwise have no thread to run on.
  app.set_setup([&](host::App& a) {
    worker = std::thread([&] {
      // Seen from the worker, the backend must not report itself on the main thread, or the calls
      // below would not cross threads at all.
      seen.worker_is_main = a.backend().is_main_thread();
      auto window = a.create_window(worker_window());
      if (!window) {
        seen.created = window.error();
        // On failure the worker ends the loop with code 1, so run returns and the error can be
        // reported.
        return a.exit(1);
      }
      // A missing handle becomes 0, a null HWND, and the Win32 queries below then fail visibly.
      const HWND hwnd = reinterpret_cast<HWND>(window->native_handle().value_or(0));
      seen.owner_thread = GetWindowThreadProcessId(hwnd, nullptr);
      (void)window->set_position({Unit::physical, 40, 50});
      seen.position = window->outer_position().value_or(host::Point{});
      (void)window->set_size({Unit::physical, 90, 30});
      seen.size = window->inner_size().value_or(host::Size{});
      (void)window->show();
      seen.visible = window->is_visible().value_or(false);
      (void)window->set_ignore_cursor_events(true);
      seen.ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
      seen.hidden = window->hide().ok() && !IsWindowVisible(hwnd);
      // A window can be destroyed only by the thread that made it.
      seen.destroyed = window->destroy().ok();
      // IsWindow is false only if the main thread really destroyed the window, whatever destroy()
      // returned.
      seen.window_left = IsWindow(hwnd);
      // Destroying the window must also drop its label from the application's lookup.
      seen.label_left = a.get_window("worker").has_value();
      a.exit(0);
    });
    return host::Status::success();
  });

  int code = -1;
  {
    win32_test::LoopWatchdog watchdog;
    code = app.run();
  }
  // The worker may still be unwinding after exit, so it is joined only after run returns. The
  // joinable check covers a setup callback that never ran.
  if (worker.joinable()) worker.join();

  EXPECT_EQ(code, 0);
  // ASSERT stops here and prints the creation error, since every later field would be meaningless.
  ASSERT_EQ(seen.created, "");
  EXPECT_FALSE(seen.worker_is_main);
  // This test body runs on the thread that called app.run, the main thread.
  EXPECT_EQ(seen.owner_thread, GetCurrentThreadId());
  EXPECT_EQ(seen.position, (host::Point{40, 50}));
  EXPECT_EQ(seen.size, (host::Size{90, 30}));
  EXPECT_TRUE(seen.visible);
  EXPECT_EQ(seen.ex_style & (WS_EX_TRANSPARENT | WS_EX_LAYERED), static_cast<DWORD>(WS_EX_TRANSPARENT | WS_EX_LAYERED));
  EXPECT_TRUE(seen.hidden);
  EXPECT_TRUE(seen.destroyed);
  EXPECT_FALSE(seen.window_left);
  EXPECT_FALSE(seen.label_left);
}

}  // namespace
