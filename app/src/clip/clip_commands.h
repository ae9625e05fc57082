#pragma once
#include <vector>

#include "host/json.h"
#include "core/command.h"

namespace pelmoran {

// The clipboard card's list, newest first; texts cut to 400 characters.
host::Json clip_list();

// clip_list, clip_delete, clip_clear, copy_text, clip_paste.
std::vector<CommandSpec> clip_commands();

}  // namespace pelmoran
