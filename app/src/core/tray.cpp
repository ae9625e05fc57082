/*
 * Builds the tray menu and routes tray menu picks, tray icon clicks and global Ctrl+Alt shortcuts
 * to the mascot, capture, camera, voice and note features. Work that may block, such as opening a
 * folder or toggling the microphone, goes to the app's task runner under run_guarded. That way the
 * main loop keeps going and a throw is contained there.
 */
#include "core/tray.h"

#include "controls/camera.h"
#include "host/panic.h"
#include "i18n/texts.h"
#include "mascot/mascot.h"
#include "core/setup.h"
#include "log/log_commands.h"
#include "platform/platform.h"
#include "shot/capture.h"
#include "shot/shot_commands.h"
#include "controls/audio.h"
#include "voice/dictation.h"

namespace pelmoran {

host::Result<std::vector<host::TrayMenuItem>> build_tray_menu(host::App&) {
  std::vector<host::TrayMenuItem> menu;
  // Each id is both the item id that on_tray_menu_event matches and the suffix of its text key;
  // for example, "shot" takes its text from "tray.shot".
  for (const char* id : {"toggle", "shot", "center", "folder", "log"}) {
    menu.push_back({id, tr(std::string("tray.") + id), true});
  }
  // An empty id and text mark the separator. With quit, the menu has seven entries.
  menu.push_back({"", "", true});  // separator
  menu.push_back({"quit", tr("tray.quit"), true});
  return menu;
}

namespace {

void toggle_main_window(host::App& app) {
  auto main = app.get_window("main");
  if (!main) return;
  auto visible = main->is_visible();
  // A failed visibility query counts as hidden, so the window is shown.
  if (visible && *visible) {
    (void)main->hide();
  } else {
    (void)main->show();
  }
}

}  // namespace

void on_tray_menu_event(host::App& app, const std::string& id) {
  if (id == "toggle") {
    toggle_main_window(app);
  } else if (id == "shot") {
    start_capture(app, "shot");
  } else if (id == "center") {
    app.emit("quab://center", host::Json());
  } else if (id == "folder") {
    // Opening the folder, or opening the log in notepad, runs off the main thread, and its result
    // is dropped.
    app.runner().spawn([&app] { host::run_guarded([&] { (void)open_shots_folder_in_explorer(app); }); });
  } else if (id == "log") {
    app.runner().spawn([&app] { host::run_guarded([&] { (void)open_log_in_notepad(app.platform().shell); }); });
  } else if (id == "quit") {
    // App::exit queues the exit onto the main loop rather than ending here.
    app.exit(0);
  }
}

void on_tray_icon_event(host::App& app, host::TrayIconEvent event, host::MouseButton button, bool button_up) {
  // Only the release of the left button on a click reveals the window. Presses and other buttons
  // are ignored.
  if (event == host::TrayIconEvent::click && button == host::MouseButton::left && button_up) {
    reveal_main_window(app);
  }
}

void on_global_shortcut(host::App& app, const host::Shortcut& shortcut, host::ShortcutState state) {
  // Only the press acts; other states are ignored.
  if (state != host::ShortcutState::pressed) return;
  for (const auto& def : kShortcuts) {
    // The incoming shortcut is compared with the Ctrl+Alt form of each registered key. The first
    // match acts and ends the search.
    if (!(shortcut == ctrl_alt(def.key))) continue;
    switch (def.key) {
      case 'D':
        reveal_main_window(app);
        break;
      case 'M':
        // The sound server may take its time (or hang until the time-out):
        // the main loop does not wait for it.
        app.runner().spawn([&app] { host::run_guarded([&] { toggle_mic(app); }); });
        break;
      case 'N':
        app.emit("quab://new-note", host::Json());
        break;
      case 'S':
        start_capture(app, "shot");
        break;
      case 'P':
        start_capture(app, "pick");
        break;
      case 'O':
        start_capture(app, "ocr");
        break;
      case 'K':
        toggle_camera(app);
        break;
      case 'V':
        spawn_voice_thread(app);
        break;
      default:
        break;
    }
    return;
  }
}

}  // namespace pelmoran
