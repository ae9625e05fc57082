#pragma once
// Helpers shared by the Windows-layer tests.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/backend.h"
#include "platform/win32/web_view_host.h"

namespace win32_test {

// The window layer's windows without pages: no web view runs here.
inline std::unique_ptr<platform::win32::WebViewFactory> plain_windows() {
  return std::make_unique<platform::win32::NoWebViews>();
}

// Dispatches what is waiting in this thread's queue, as an inner loop would:
// a quit message ends it and is left for the outer loop.
inline void pump_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// An identifier no other test (or earlier run) uses.
inline std::string unique_name(const std::string& base) {
  static int counter = 0;
  return base + "." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(++counter);
}

// Records what the backend reports, in order.
class RecordingSink : public host::BackendSink {
 public:
  std::vector<std::string> events;
  std::vector<host::Point> moves;
  std::vector<host::Size> resizes;
  std::vector<host::WindowId> destroyed;
  std::vector<std::pair<host::Shortcut, host::ShortcutState>> shortcuts;
  std::vector<std::string> tray_items;
  std::vector<std::tuple<host::TrayIconEvent, host::MouseButton, bool>> tray_icon;
  int second_instances = 0;
  std::vector<host::WindowId> pages_lost;
  std::vector<std::string> page_lost_reasons;

  void on_page_message(host::WindowId, const std::string& text) override { events.push_back("page " + text); }
  void on_window_moved(host::WindowId, host::Point p) override {
    events.push_back("moved");
    moves.push_back(p);
  }
  void on_window_resized(host::WindowId, host::Size s) override {
    events.push_back("resized");
    resizes.push_back(s);
  }
  void on_window_focus(host::WindowId id, bool focused) override {
    events.push_back((focused ? "focus " : "blur ") + std::to_string(id));
  }
  void on_window_destroyed(host::WindowId id) override {
    events.push_back("destroyed");
    destroyed.push_back(id);
  }
  void on_shortcut(const host::Shortcut& s, host::ShortcutState state) override { shortcuts.emplace_back(s, state); }
  void on_tray_menu(const std::string& item) override { tray_items.push_back(item); }
  void on_tray_icon(host::TrayIconEvent e, host::MouseButton b, bool up) override { tray_icon.emplace_back(e, b, up); }
  void on_second_instance() override { ++second_instances; }
  void on_page_lost(host::WindowId id, const std::string& why) override {
    pages_lost.push_back(id);
    page_lost_reasons.push_back(why);
  }
};

// While it lives, a message loop of this thread that has not ended within ten
// seconds is ended with a failure: a loop that stopped serving fails instead
// of hanging.
class LoopWatchdog {
 public:
  LoopWatchdog()
      : timer_(SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) {
          ADD_FAILURE() << "the loop did not end in time";
          PostQuitMessage(-1);
        })) {}
  ~LoopWatchdog() { KillTimer(nullptr, timer_); }
  LoopWatchdog(const LoopWatchdog&) = delete;
  LoopWatchdog& operator=(const LoopWatchdog&) = delete;

 private:
  UINT_PTR timer_;
};

// backend.run under a LoopWatchdog.
inline int run_loop(host::Backend& backend, host::BackendSink& sink, std::function<void()> on_ready) {
  LoopWatchdog watchdog;
  return backend.run(sink, std::move(on_ready));
}

}  // namespace win32_test
