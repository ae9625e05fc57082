/*
 * Sets up the one process that all layer tests share and gives them helpers to drive it. main
 * makes a fresh folder under /tmp, points the XDG folders and HOME into it, builds the backend
 * through platform::make_backend, attaches the recording sink and opens an X connection of its own
 * before running the tests; afterwards it tears these down in reverse order. The helpers reach the
 * backend, sink, display and folder through file-scope variables that only main fills, so they
 * work only between setup and teardown. pump_until turns the default GLib main context, and
 * open_page and run_js wait on page work through it. The X helpers inject input through XTest and
 * call XSync after each action.
 */
#include "layer_env.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/system.h"

namespace layer {

namespace {

// Set once in main to the mkdtemp folder; scratch() hands it out.
std::filesystem::path scratch_dir;
// Owned here and reset in main before the display is closed and the folder is removed.
std::unique_ptr<host::Backend> the_backend;
RecordingSink the_sink;
Display* the_display = nullptr;

// Formats two numbers as "x,y", so 40 and 40 give "40,40"; sizes use the same form.
std::string point_text(int32_t a, int32_t b) { return std::to_string(a) + "," + std::to_string(b); }

}  // namespace

// Returns copies of the matching records in the order they arrived; an unknown kind gives an empty
// vector.
std::vector<Record> RecordingSink::of(const std::string& what) const {
  std::vector<Record> out;
  for (const auto& r : records) {
    if (r.what == what) out.push_back(r);
  }
  return out;
}

void RecordingSink::on_page_message(host::WindowId id, const std::string& text) {
  // The record is stored before the hook runs, so a hook that looks at the sink already finds this
  // message.
  records.push_back({id, "message", text});
  if (on_message) on_message(id, text);
}
void RecordingSink::on_window_moved(host::WindowId id, host::Point p) {
  records.push_back({id, "moved", point_text(p.x, p.y)});
}
void RecordingSink::on_window_resized(host::WindowId id, host::Size s) {
  records.push_back({id, "resized", point_text(static_cast<int32_t>(s.width), static_cast<int32_t>(s.height))});
}
void RecordingSink::on_window_focus(host::WindowId id, bool focused) {
  records.push_back({id, "focus", focused ? "true" : "false"});
}
void RecordingSink::on_window_destroyed(host::WindowId id) { records.push_back({id, "destroyed", ""}); }
void RecordingSink::on_shortcut(const host::Shortcut& s, host::ShortcutState state) {
  // A shortcut belongs to no window, so its id is 0; the text is the key character followed by the
  // state, as in "D pressed".
  records.push_back(
      {0, "shortcut", std::string(1, s.key) + (state == host::ShortcutState::pressed ? " pressed" : " released")});
}
void RecordingSink::on_tray_menu(const std::string& item_id) { records.push_back({0, "tray", item_id}); }
void RecordingSink::on_second_instance() { records.push_back({0, "second", ""}); }

platform::linux_desktop::GtkBackend& backend() {
  // The cast is unchecked and relies on the backend that main made being a GtkBackend.
  return static_cast<platform::linux_desktop::GtkBackend&>(*the_backend);
}
RecordingSink& sink() { return the_sink; }
const std::filesystem::path& scratch() { return scratch_dir; }

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // done is tested before each turn, and the deadline is checked only when done is false, so a
  // condition that holds at the deadline still returns true.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // A non-blocking iteration returns FALSE when nothing was dispatched, and the 2 ms sleep keeps
    // the wait from spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The condition never holds, so the loop always runs for the full time and the false result is
// dropped.
void pump_for(std::chrono::milliseconds time) {
  (void)pump_until([] { return false; }, time);
}

host::WindowOptions plain_window(const std::string& label) {
  host::WindowOptions o;
  o.label = label;
  o.page = "index.html";
  o.title = "Layer " + label;
  // The window is 200 by 120 logical units at 40,40 and shows index.html.
  o.size = {host::Unit::logical, 200, 120};
  o.position = host::Position{host::Unit::logical, 40, 40};
  return o;
}

host::WindowId open_page(const host::WindowOptions& options) {
  auto id = backend().create_window(options);
  // A failed creation is recorded as a non-fatal failure and 0 is returned, so the caller's test
  // goes on with an id that no window has.
  if (!id) {
    ADD_FAILURE() << "create_window: " << id.error();
    return 0;
  }
  // run_js returns JSON text, so a string result arrives quoted, which is why the comparison is
  // with "\"object\"". The window's id is returned even if the page never got ready.
  const bool ready = pump_until([&] { return run_js(*id, "return typeof window.__PELMORAN__;") == "\"object\""; });
  EXPECT_TRUE(ready) << "the page of " << options.label << " did not get its interface";
  return *id;
}

std::string run_js(host::WindowId id, const std::string& body) {
  auto* window = backend().window(id);
  // An unknown window yields an empty string, which no JSON result can be.
  if (!window) return "";
  // Outcome lives on this frame; the callback fills it, and the pump below waits until done is
  // set, up to pump_until's default guard.
  struct Outcome {
    bool done = false;
    std::string json;
  } outcome;
  webkit_web_view_call_async_javascript_function(
      window->web_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) {
          char* json = jsc_value_to_json(value, 0);
          // jsc_value_to_json gives null for a value that JSON cannot hold, such as undefined, and
          // that case becomes the text "undefined".
          out->json = json ? json : "undefined";
          g_free(json);
          g_object_unref(value);
        }
        // An error overwrites any value, giving "error: " followed by GLib's message.
        if (error) {
          out->json = std::string("error: ") + error->message;
          g_error_free(error);
        }
        out->done = true;
      },
      &outcome);
  pump_until([&] { return outcome.done; });
  return outcome.json;
}

int run_self(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // /proc/self/exe names the running binary, so the child is this same test program whatever path
  // started it.
  std::vector<std::string> argv_text{"/proc/self/exe"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<std::string> env_text;
  // The child gets this process's whole environment, including the XDG settings that main made,
  // followed by the extra entries.
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.insert(env_text.end(), env.begin(), env.end());
  // The pointers point into the string vectors, so those vectors must stay alive and unchanged
  // until posix_spawn returns.
  auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (auto& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
  };
  auto argv = pointers(argv_text);
  auto envp = pointers(env_text);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // The child's stdout and stderr go to /dev/null, so only its exit status comes back.
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int started = posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  // -1 stands for a failed spawn, a failed wait or a child ended by a signal; otherwise the
  // child's own exit code is returned.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Display* x() { return the_display; }

XGeometry x_geometry(unsigned long window) {
  XGeometry g;
  XWindowAttributes a{};
  // A window the server cannot describe gives an all-zero geometry that is not viewable.
  if (!XGetWindowAttributes(x(), window, &a)) return g;
  Window child = 0;
  // Translating the window's origin to the root window gives its position on the screen rather
  // than relative to its parent.
  XTranslateCoordinates(x(), window, a.root, 0, 0, &g.x, &g.y, &child);
  g.width = a.width;
  g.height = a.height;
  g.viewable = a.map_state == IsViewable;
  return g;
}

std::vector<std::string> x_atoms(unsigned long window, const char* property) {
  std::vector<std::string> out;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Reads at most 64 items of type ATOM in format 32; Xlib hands format-32 data back as an array
  // of long, which is why it is read as Atom values.
  if (XGetWindowProperty(x(), window, XInternAtom(x(), property, False), 0, 64, False, XA_ATOM, &type, &format, &items,
                         &after, &data) == Success &&
      data && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < items; ++i) {
      char* name = XGetAtomName(x(), atoms[i]);
      out.emplace_back(name);
      XFree(name);
    }
  }
  // data is freed whatever the outcome, including a property of another type or format.
  if (data) XFree(data);
  return out;
}

void pointer_to(int px, int py) {
  // Screen -1 means the current screen, and XSync waits until the server has handled the event, so
  // the pointer has moved when this returns.
  XTestFakeMotionEvent(x(), -1, px, py, CurrentTime);
  XSync(x(), False);
}

void click(int button) {
  XTestFakeButtonEvent(x(), static_cast<unsigned>(button), True, CurrentTime);
  XTestFakeButtonEvent(x(), static_cast<unsigned>(button), False, CurrentTime);
  XSync(x(), False);
}

void press_keys(const std::vector<unsigned long>& keysyms) {
  // For {Control_L, d} this presses Control, then d, then releases d and then Control, so the
  // modifier is held around the key.
  for (unsigned long k : keysyms) XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), k), True, CurrentTime);
  for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) {
    XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), *it), False, CurrentTime);
  }
  XSync(x(), False);
}

}  // namespace layer

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Every folder the layer touches is a fresh one of this run.
  char pattern[] = "/tmp/pelmoran-layer-XXXXXX";
  // mkdtemp replaces the XXXXXX in place and creates the folder owner-only; exit code 2 sets a
  // setup failure apart from RUN_ALL_TESTS' 0 and 1.
  if (!mkdtemp(pattern)) return 2;
  layer::scratch_dir = pattern;
  for (const char* name : {"data", "config", "cache", "runtime", "home"}) {
    std::filesystem::create_directories(layer::scratch_dir / name);
  }
  ::chmod((layer::scratch_dir / "runtime").c_str(), 0700);
  // A run that continues another one's data (a test restarting the layer).
  const char* kept = std::getenv("PELMORAN_LAYER_DATA");
  // The storage test's children are given PELMORAN_LAYER_DATA through run_self so that both use
  // one data folder.
  setenv("XDG_DATA_HOME", kept ? kept : (layer::scratch_dir / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (layer::scratch_dir / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (layer::scratch_dir / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (layer::scratch_dir / "runtime").c_str(), 1);
  // A home of its own: the desktop's trash of files there is the data folder's.
  setenv("HOME", (layer::scratch_dir / "home").c_str(), 1);
  // The web processes may outlive the folder by a moment.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);

  layer::the_backend = platform::make_backend();
  // The sink is attached before any test runs, so every event of the run is recorded.
  layer::backend().attach(layer::the_sink);
  layer::the_display = XOpenDisplay(nullptr);
  if (!layer::the_display) return 2;

  const int result = RUN_ALL_TESTS();

  // The backend is destroyed before the test's display is closed and the scratch folder is
  // removed; remove_all takes an error_code so that a failure there does not throw at exit.
  layer::the_backend.reset();
  XCloseDisplay(layer::the_display);
  std::error_code ec;
  std::filesystem::remove_all(layer::scratch_dir, ec);
  return result;
}
