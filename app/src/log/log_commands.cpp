/*
 * Exposes the log to pages as two task commands: log_js writes a page's message into the log, and
 * open_log shows the log file through the platform shell.
 */
#include "log/log_commands.h"

#include "host/app.h"
#include "base/utf8.h"
#include "log/log.h"
#include "platform/platform.h"
#include "platform/shell.h"

namespace pelmoran {

void log_from_page(const std::string& level, const std::string& msg) {
  // utf8_prefix counts characters rather than bytes and cuts only at a lead byte, so the cut never
  // splits a multi-byte character.
  write_log(level == "error" ? "JS-ERROR" : "JS", utf8_prefix(msg, 2000));
}

host::Status open_log_in_notepad(platform::Shell& shell) {
  auto path = log_path();
  // With no path set, there is nothing to open.
  if (!path) return host::fail("log yok");
  return shell.open_text_file(*path);
}

std::vector<CommandSpec> log_commands() {
  return {
      command(
          "log_js", Mode::task,
          [](CommandContext&, std::string level, std::string msg) -> Answer {
            log_from_page(level, msg);
            // A null JSON value is the answer on success.
            return host::Json();
          },
          arg<std::string>("level"), arg<std::string>("msg")),
      command("open_log", Mode::task,
              [](CommandContext& ctx) -> Answer {
                auto done = open_log_in_notepad(ctx.app->platform().shell);
                if (!done) return host::fail(done.error());
                return host::Json();
              }),
  };
}

}  // namespace pelmoran
