#pragma once
// Start at login through an XDG autostart entry: a desktop entry in the
// user's autostart folder that runs this executable.
#include <filesystem>
#include <string>

#include "host/result.h"

namespace platform::linux_desktop {

// One argument of a desktop entry's Exec line, quoted and escaped so that
// any path (spaces, quotes, '$', '%', backslashes) comes back unchanged.
std::string quote_exec_argument(const std::string& argument);

// The whole entry that starts `executable` under the name `name`.
std::string autostart_entry(const std::string& name, const std::filesystem::path& executable);

// The entry is there and not switched off (Hidden, or the GNOME flag).
host::Result<bool> autostart_enabled(const std::filesystem::path& entry);
host::Status set_autostart(const std::filesystem::path& entry, const std::string& name,
                           const std::filesystem::path& executable, bool enabled);

// The running executable's absolute path.
host::Result<std::filesystem::path> current_executable();

}  // namespace platform::linux_desktop
