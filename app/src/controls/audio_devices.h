#pragma once
// The output devices with the default switch, and the volume of each
// application playing on the default output.
#include <vector>

#include "core/command.h"

namespace pelmoran {

std::vector<CommandSpec> audio_device_commands();

}  // namespace pelmoran
