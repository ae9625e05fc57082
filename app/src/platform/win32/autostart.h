#pragma once
// Start at login: the value `name` under the current user's Run key holds the
// quoted path of this executable. Explorer's StartupApproved record of the
// same name can switch it off: it is on when that record is missing or its
// first byte is even.
#include <string>

#include "host/result.h"

namespace platform::win32 {

host::Result<bool> autostart_enabled(const std::string& name);
host::Status set_autostart(const std::string& name, bool enabled);

}  // namespace platform::win32
