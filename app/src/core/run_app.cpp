#include "core/run_app.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/app.h"
#include "host/panic.h"
#include "core/app_state.h"
#include "core/config.h"
#include "core/page_lost.h"
#include "mascot/mascot.h"
#include "core/router.h"
#include "core/setup.h"
#include "core/tray.h"

namespace pelmoran {

int run_app(host::Backend& backend, platform::Platform& platform) {
  host::install_terminate_handler();
  auto config = app_config();

  // A second start hands over to the running instance and ends.
  if (!backend.claim_single_instance(config.identifier)) return 0;

  host::ThreadPoolRunner runner;
  host::App app(std::move(config), backend, platform, runner);
  app.manage(std::make_shared<AppState>());
  app.on_second_instance_event([&app] { reveal_main_window(app); });
  app.on_page_lost_event([&app](const std::string& label, const std::string& why) { on_page_lost(app, label, why); });
  app.on_shortcut_event([&app](const host::Shortcut& s, host::ShortcutState st) { on_global_shortcut(app, s, st); });
  app.on_tray_menu_event([&app](const std::string& id) { on_tray_menu_event(app, id); });
  app.on_tray_icon_event([&app](host::TrayIconEvent e, host::MouseButton b, bool up) { on_tray_icon_event(app, e, b, up); });
  app.set_setup(setup_app);
  app.set_command_handler([&app, &runner](host::Invocation& inv) {
    return dispatch_command(command_table(), inv, CommandContext{&app, &app.state<AppState>(), {}}, runner);
  });
  const int code = app.run();
  // The watchers and workers never stop: end the process here rather than
  // tear down state that they still use.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace pelmoran
