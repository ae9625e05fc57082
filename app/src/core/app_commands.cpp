/*
 * Builds the application-wide commands. set_lang checks and stores the language, then rebuilds and
 * replaces the tray menu when a tray exists. The autostart commands call the backend through the
 * app's on_main, and quit_app exits the app with code 0.
 */
#include "core/app_commands.h"

#include "host/app.h"
#include "i18n/texts.h"
#include "core/config.h"
#include "core/tray.h"

namespace pelmoran {

namespace {

// An unknown language is rejected before anything is stored. A failed menu build or set is
// reported, but the language stays stored.
Answer set_lang(CommandContext& ctx, const std::string& lang) {
  if (!is_known_lang(lang)) return host::fail("unknown language " + lang);
  store_lang(lang);
  host::App& app = *ctx.app;
  if (!app.has_tray(kTrayId)) return host::Json();
  auto menu = build_tray_menu(app);
  if (!menu) return host::fail(menu.error());
  host::Status set = app.set_tray_menu(kTrayId, *menu);
  if (!set) return host::fail(set.error());
  return host::Json();
}

}  // namespace

std::vector<CommandSpec> app_commands() {
  return {
      command("set_lang", Mode::task, set_lang, arg<std::string>("lang")),
      command("get_autostart", Mode::task,
              [](CommandContext& ctx) -> Answer {
                // The check runs through on_main, and its failure becomes the command's error.
                auto on = ctx.app->on_main([&] { return ctx.app->backend().autostart_enabled(kProductName); });
                if (!on) return host::fail(on.error());
                return host::Json(*on);
              }),
      command(
          "set_autostart", Mode::task,
          [](CommandContext& ctx, bool enabled) -> Answer {
            auto done = ctx.app->on_main([&] { return ctx.app->backend().set_autostart(kProductName, enabled); });
            if (!done) return host::fail(done.error());
            return host::Json();
          },
          arg<bool>("enabled")),
      command("quit_app", Mode::task,
              [](CommandContext& ctx) -> Answer {
                ctx.app->exit(0);
                return host::Json();
              }),
  };
}

}  // namespace pelmoran
