#include "core/setup.h"

#include <cmath>
#include <limits>
#include <vector>

#include "clip/history.h"
#include "clip/typing.h"
#include "clip/watcher.h"
#include "core/config.h"
#include "mascot/mascot.h"
#include "base/numbers.h"
#include "mascot/pop_window.h"
#include "core/tray.h"
#include "log/log.h"
#include "notes/note_window.h"
#include "notes/store.h"
#include "shot/capture.h"
#include "controls/brightness.h"
#include "platform/platform.h"

namespace pelmoran {

std::filesystem::path data_dir(platform::Folders& folders) {
  if (auto base = folders.local_app_data()) return *base / kIdentifier;
  return folders.temp() / "pelmoran";
}

host::Shortcut ctrl_alt(char key) {
  host::Shortcut s;
  s.ctrl = true;
  s.alt = true;
  s.key = key;
  return s;
}

namespace {

void register_shortcuts(host::App& app) {
  for (const auto& def : kShortcuts) {
    host::Status done = app.backend().register_shortcut(ctrl_alt(def.key));
    if (!done) {
      write_log("WARN", std::string("kısayol kaydedilemedi ") + def.label +
                            " (başka bir program kullanıyor olabilir): " + done.error());
    }
  }
}

}  // namespace

std::vector<std::string> notes_to_reopen() {
  std::vector<std::string> ids;
  std::lock_guard lock(NOTES_STORE.lock);
  if (!NOTES_STORE.store) return ids;
  for (const auto& [id, meta] : NOTES_STORE.store->map) {
    if (meta.open) ids.push_back(id);
  }
  return ids;
}

namespace {

void place_main_window(host::App& app) {
  auto main = app.get_window("main");
  if (!main) return;
  auto primary = main->primary_monitor();
  if (!primary || !*primary) return;
  auto size = main->outer_size();
  auto at = top_centre(**primary, size ? std::optional<uint32_t>(size->width) : std::nullopt);
  (void)main->set_position(host::Position{host::Unit::physical, static_cast<double>(at.x), static_cast<double>(at.y)});
}

void report_missing_web_view(host::App& app) {
  auto missing = app.backend().missing_web_view();
  if (!missing) return;
  write_log("WARN", "sayfalar gösterilemiyor: " + *missing);
  app.backend().notify_user(kProductName, kWebViewMissingNotice);
}

}  // namespace

host::Point top_centre(const host::Monitor& monitor, std::optional<uint32_t> width) {
  const int32_t w = static_cast<int32_t>(width.value_or(300));
  const int32_t x = wrap_add(monitor.position.x, wrap_sub(static_cast<int32_t>(monitor.size.width), w) / 2);
  const int32_t y = wrap_add(monitor.position.y, trunc_to_i32(monitor.scale_factor * 14.0));
  return host::Point{x, y};
}

void log_panic(const host::PanicInfo& info) { write_log("PANIC", host::describe(info)); }

host::Status setup_app(host::App& app) {
  auto& folders = app.platform().folders;
  std::error_code ec;

  // Log file and start line.
  const auto dir = data_dir(folders);
  std::filesystem::create_directories(dir, ec);
  const auto log = dir / "pelmoran.log";
  move_large_log_aside(log);
  set_log_path(log);
  write_log("INFO", std::string(kProductName) + " " + kVersion + " başladı");

  host::set_panic_hook(log_panic);
  report_missing_web_view(app);
  register_shortcuts(app);

  platform::Platform& services = app.platform();
  app.spawn_thread([&services] { foreground_tracker(services); });
  init_brightness_worker(app);

  // Clipboard history, then its watcher.
  const auto json_dir = data_dir(folders);
  load_clip_history(services.files, json_dir / "clip.json");
  {
    std::lock_guard lock(CLIP_PATH.lock);
    CLIP_PATH.path = json_dir / "clip.json";
  }
  app.spawn_thread([&services] { clipboard_watcher(services); });

  // Notes store. Everything a page command needs is in place from here on:
  // creating a window below lets the main thread serve commands meanwhile.
  auto documents = folders.documents();
  load_notes_store(app.platform().files, (documents ? *documents : json_dir) / "QuabNotes",
                   json_dir / "notes.json");

  // The main window is placed before the first window below is created: from
  // then on the main page can run, and it reads its position at start.
  place_main_window(app);

  for (const auto& id : notes_to_reopen()) (void)open_note_window(app, id, false);

  (void)ensure_pop_window(app);
  app.spawn_thread([&app] { fullscreen_watcher(app); });
  app.spawn_thread([&app] { hover_watcher(app); });

  if (auto main = app.get_window("main")) {
    if (auto handle = main->native_handle()) restyle_main_window(app, *handle);
  }
  // A capture begun while the windows above were built has the mascot hidden
  // for its picture: it comes back when the last capture ends.
  show_main_after_captures(app);

  auto menu = build_tray_menu(app);
  if (!menu) return host::fail(menu.error());
  host::TrayIconSpec tray;
  tray.id = kTrayId;
  tray.tooltip = kProductName;
  tray.menu = std::move(*menu);
  tray.menu_on_left_click = false;
  return app.create_tray(tray);
}

}  // namespace pelmoran
