#pragma once
#include <vector>

#include "host/invocation.h"
#include "core/command.h"

namespace host {
class TaskRunner;
}

namespace pelmoran {

// The program's commands. Each subsystem adds its own as it lands.
const std::vector<CommandSpec>& command_table();

// Routes one page call: an unknown name is declined (false) unanswered; a
// sync command is answered before this returns; any other runs as a task.
bool dispatch_command(const std::vector<CommandSpec>& table, host::Invocation& inv, CommandContext ctx,
                      host::TaskRunner& runner);

}  // namespace pelmoran
