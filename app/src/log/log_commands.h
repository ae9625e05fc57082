#pragma once
#include <string>
#include <vector>

#include "host/result.h"
#include "core/command.h"

namespace platform {
class Shell;
}

namespace pelmoran {

// A page's report: level "JS-ERROR" for "error", "JS" otherwise; the message
// cut to its first 2000 characters.
void log_from_page(const std::string& level, const std::string& msg);

// Shows the log file in the text editor; "log yok" before the path is set.
host::Status open_log_in_notepad(platform::Shell& shell);

std::vector<CommandSpec> log_commands();

}  // namespace pelmoran
