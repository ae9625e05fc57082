/*
 * Finds a command by name and runs it, either on the calling thread or as a task on the runner,
 * then answers the invocation's responder with the command's result.
 */
#include "lib/router.h"

#include "host/panic.h"
#include "host/runtime.h"

namespace pelmoran {

std::string invalid_args(const std::string& key, const std::string& cmd, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + cmd + "`: " + reason;
}

namespace {

void answer(host::Responder& responder, const Answer& result) {
  if (result) {
    responder.resolve(*result);
  } else {
    responder.reject(result.error());
  }
}

}  // namespace

// Returns false only when no entry has the name, and then inv is left untouched; the first entry
// with a matching name wins.
bool dispatch_command(const std::vector<CommandSpec>& table, host::Invocation& inv, CommandContext ctx,
                      host::TaskRunner& runner) {
  const CommandSpec* spec = nullptr;
  for (const auto& c : table) {
    if (c.name == inv.cmd) {
      spec = &c;
      break;
    }
  }
  if (!spec) return false;
  ctx.window = inv.window;
  if (spec->mode == Mode::sync) {
    host::run_guarded([&] { answer(inv.responder, spec->run(ctx, inv.args)); });
    return true;
  }
  // The task keeps copies of run, ctx and the responder and takes over the args, so it does not
  // refer to inv when it runs later.
  runner.spawn([run = spec->run, ctx, args = std::move(inv.args), responder = inv.responder]() mutable {
    host::run_guarded([&] { answer(responder, run(ctx, args)); });
  });
  return true;
}

}  // namespace pelmoran
