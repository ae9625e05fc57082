/*
 * Gives each ProgramTest its own random folder under the system temp directory, with fake folders
 * inside it and program globals reset before and after the test. make_app wires the configuration
 * to the fakes and queues background-thread bodies in `threads` instead of starting them. invoke
 * dispatches a command as a page would, then drains the runner and the backend, so answers and
 * events are in place when it returns.
 */
#include "support/fixture.h"

#include <random>

#include "clip/history.h"
#include "clip/typing.h"
#include "clip/watcher.h"
#include "controls/sys_stats.h"
#include "controls/brightness.h"
#include "host/panic.h"
#include "i18n/texts.h"
#include "log/log.h"
#include "notes/store.h"
#include "mascot/mascot.h"
#include "core/router.h"
#include "controls/audio.h"
#include "mascot/drag.h"
#include "core/setup.h"

namespace test_support {

// Each global is cleared under its own lock; state that is not reset here carries over from one
// test to the next.
void reset_globals() {
  {
    std::lock_guard lock(pelmoran::LOG_PATH.lock);
    pelmoran::LOG_PATH.path.reset();
  }
  {
    std::lock_guard lock(pelmoran::CLIP_HISTORY.lock);
    pelmoran::CLIP_HISTORY.records.clear();
  }
  pelmoran::CLIP_NEXT_ID = 1;
  pelmoran::OWN_PASTE_SEQ = 0;
  pelmoran::OWN_WRITE.writing = 0;
  pelmoran::OWN_WRITE.range = 0;
  pelmoran::LAST_FOREGROUND = 0;
  {
    std::lock_guard lock(pelmoran::CLIP_PATH.lock);
    pelmoran::CLIP_PATH.path.reset();
  }
  {
    std::lock_guard lock(pelmoran::NOTES_STORE.lock);
    pelmoran::NOTES_STORE.store.reset();
  }
  pelmoran::store_lang("");
  {
    std::lock_guard lock(pelmoran::HOT_RECTS.lock);
    pelmoran::HOT_RECTS.rects.clear();
  }
  {
    std::lock_guard lock(pelmoran::FS_HIDDEN.lock);
    pelmoran::FS_HIDDEN.labels.clear();
  }
  pelmoran::FS_HIDE = true;
  {
    std::lock_guard lock(pelmoran::DRAG.lock);
    pelmoran::DRAG.state = {};
  }
  {
    std::lock_guard lock(pelmoran::AUDIO_REQUEST.lock);
    pelmoran::AUDIO_REQUEST.request = {};
    pelmoran::AUDIO_REQUEST.worker_started = false;
  }
  {
    std::lock_guard lock(pelmoran::BRIGHTNESS.lock);
    pelmoran::BRIGHTNESS.request = {};
    pelmoran::BRIGHTNESS.created = false;
  }
  {
    std::lock_guard lock(pelmoran::CPU_SAMPLE.lock);
    pelmoran::CPU_SAMPLE.sample.reset();
  }
  host::set_panic_hook(nullptr);
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened reads as an empty string.
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& p, const std::string& text) {
  // Parent folders are created first; write errors are ignored.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

ProgramTest::ProgramTest() {
  std::random_device rd;
  // The random number keeps tests from sharing a root.
  root = std::filesystem::temp_directory_path() / ("pelmoran-test-" + std::to_string(rd()));
  std::filesystem::create_directories(root);
  folders.app_data = root / "appdata";
  folders.docs = root / "Documents";
  folders.tmp = root / "tmp";
  reset_globals();
}

ProgramTest::~ProgramTest() {
  // The app goes first, then the globals are reset, and the folder is removed last, with errors
  // ignored through the error_code.
  app.reset();
  reset_globals();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

host::App& ProgramTest::make_app() {
  app = std::make_unique<host::App>(pelmoran::app_config(), backend, platform, runner);
  app->manage(std::make_shared<pelmoran::AppState>());
  // Bodies are stored, not run, so a background job such as a voice toggle runs only when a test
  // calls it.
  app->set_thread_starter([this](std::function<void()> body) { threads.push_back(std::move(body)); });
  backend.attach(*app);
  return *app;
}

ProgramTest::Outcome ProgramTest::invoke(const std::string& cmd, const host::Json& args, const std::string& window) {
  if (!app) make_app();
  Outcome out;
  host::Invocation inv{cmd, args, window, host::Responder([&](bool ok, const host::Json& v) {
                         out.ok = ok;
                         out.value = v;
                       })};
  pelmoran::CommandContext ctx{app.get(), &app->state<pelmoran::AppState>(), {}};
  // An unknown command is answered like an error, with its text as the value.
  if (!pelmoran::dispatch_command(pelmoran::command_table(), inv, ctx, runner)) {
    out.ok = false;
    out.value = "Command " + cmd + " not found";
  }
  // Runs queued tasks (commands in task mode), then delivers what they sent to the pages.
  runner.run_all();
  backend.pump();
  return out;
}

std::vector<std::string> ProgramTest::events_of(const std::string& label) {
  std::vector<std::string> out;
  auto* w = backend.window(label);
  if (!w) return out;
  for (const auto& text : w->to_page) {
    auto msg = host::Json::parse(text);
    if (msg["t"] == "event" && msg["event"].get<std::string>().rfind("window://", 0) != 0) out.push_back(msg["event"].get<std::string>() + " " + msg["payload"].dump());
  }
  return out;
}

host::Status ProgramTest::start() {
  if (!app) make_app();
  // Windows are created before setup_app, and the first failure is returned.
  for (const auto& options : app->config().windows) {
    auto w = app->create_window(options);
    if (!w) return host::fail(w.error());
  }
  return pelmoran::setup_app(*app);
}

}  // namespace test_support
