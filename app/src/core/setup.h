#pragma once
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/app.h"
#include "host/panic.h"
#include "platform/folders.h"

namespace pelmoran {

// Runs once on the main thread when the event loop is ready and the main
// window exists. An error ends the start.
host::Status setup_app(host::App& app);

// The local application-data folder joined with the identifier, else the
// temporary folder joined with "pelmoran".
std::filesystem::path data_dir(platform::Folders& folders);

struct ShortcutDef {
  const char* label;
  char key;
};
// The eight global shortcuts, all Ctrl+Alt, in registration order.
inline constexpr std::array<ShortcutDef, 8> kShortcuts{{{"Ctrl+Alt+D", 'D'},
                                                         {"Ctrl+Alt+S", 'S'},
                                                         {"Ctrl+Alt+V", 'V'},
                                                         {"Ctrl+Alt+M", 'M'},
                                                         {"Ctrl+Alt+K", 'K'},
                                                         {"Ctrl+Alt+P", 'P'},
                                                         {"Ctrl+Alt+O", 'O'},
                                                         {"Ctrl+Alt+N", 'N'}}};
host::Shortcut ctrl_alt(char key);

// Where the main window goes on a monitor: centred horizontally, 14 logical
// pixels below the top. `width` is the window's outer width (physical).
host::Point top_centre(const host::Monitor& monitor, std::optional<uint32_t> width);

// The ids of the notes marked open, ascending byte by byte.
std::vector<std::string> notes_to_reopen();

// Writes a panic to the log at level "PANIC".
void log_panic(const host::PanicInfo& info);

}  // namespace pelmoran
