#pragma once
// What the tests of the Linux layer share: one GTK backend made the way the
// program makes it, a sink that records what it hears, a way to run the main
// loop until something happens, scripts run in a window's page, and a
// connection of the test's own to the X server for looking and for input.
//
// gtest before X (Xlib's None would rename gtest's), and X before the
// program's headers: its `Status` macro is gone once platform/linux/x11.h is in.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include "platform/linux/x11.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/backend.h"
#include "platform/linux/gtk_backend.h"

namespace layer {

struct Record {
  host::WindowId id = 0;
  std::string what;  // "message", "moved", "resized", "focus", "destroyed", "shortcut", "tray", "second"
  std::string text;  // message text, "x,y", "w,h", "true", "D pressed", item id
};

class RecordingSink final : public host::BackendSink {
 public:
  std::vector<Record> records;
  std::function<void(host::WindowId, const std::string&)> on_message;  // runs inside the page's signal

  std::vector<Record> of(const std::string& what) const;
  void clear() { records.clear(); }

  void on_page_message(host::WindowId id, const std::string& text) override;
  void on_window_moved(host::WindowId id, host::Point p) override;
  void on_window_resized(host::WindowId id, host::Size s) override;
  void on_window_focus(host::WindowId id, bool focused) override;
  void on_window_destroyed(host::WindowId id) override;
  void on_shortcut(const host::Shortcut& shortcut, host::ShortcutState state) override;
  void on_tray_menu(const std::string& item_id) override;
  void on_tray_icon(host::TrayIconEvent, host::MouseButton, bool) override {}
  void on_second_instance() override;
};

// The process-wide backend (GTK is set up once per process) and its sink.
platform::linux_desktop::GtkBackend& backend();
RecordingSink& sink();
// The fresh folder the test run's XDG folders point into.
const std::filesystem::path& scratch();

// Runs the main loop until `done` holds or the time is up (a guard against a
// hang, not a speed limit); returns `done()`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));
// Runs the main loop for a while (for things that must not happen).
void pump_for(std::chrono::milliseconds time);

// Options of an ordinary window showing the main page.
host::WindowOptions plain_window(const std::string& label);
// Creates a window and waits until its page has its interface.
host::WindowId open_page(const host::WindowOptions& options);
// Runs an async function body in the window's page; its result as JSON text,
// or "error: " and what went wrong.
std::string run_js(host::WindowId id, const std::string& body);

// Runs this test program again with `args` and the environment plus `env`
// ("NAME=value"); its exit status.
int run_self(const std::vector<std::string>& args, const std::vector<std::string>& env);

// ---- X, from the test's side ----
Display* x();
struct XGeometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
  bool operator==(const XGeometry&) const = default;
};
XGeometry x_geometry(unsigned long window);
std::vector<std::string> x_atoms(unsigned long window, const char* property);
void pointer_to(int x, int y);
void click(int button = 1);
// Presses the keys in order and releases them in reverse (XTest).
void press_keys(const std::vector<unsigned long>& keysyms);

}  // namespace layer
