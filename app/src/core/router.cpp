#include "core/router.h"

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

// Runs the body and answers with its result. A body that throws is a panic:
// it is logged as one, and the page's call is rejected with its description,
// so the page never waits for an answer that cannot come.
void run_and_answer(host::Responder& responder, const std::function<Answer()>& body) {
  if (auto panic = host::run_guarded([&] { answer(responder, body()); })) {
    responder.reject(host::describe(*panic));
  }
}

}  // namespace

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
    run_and_answer(inv.responder, [&] { return spec->run(ctx, inv.args); });
    return true;
  }
  runner.spawn([run = spec->run, ctx, args = std::move(inv.args), responder = inv.responder]() mutable {
    run_and_answer(responder, [&] { return run(ctx, args); });
  });
  return true;
}

}  // namespace pelmoran
