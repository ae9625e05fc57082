#pragma once
#include <vector>

#include "core/command.h"

namespace pelmoran {

// set_lang, get_autostart, set_autostart, quit_app.
std::vector<CommandSpec> app_commands();

}  // namespace pelmoran
