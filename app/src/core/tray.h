#pragma once
#include <string>
#include <vector>

#include "host/app.h"

namespace pelmoran {

inline constexpr const char* kTrayId = "quab";

// The seven entries of the tray menu in the current language.
host::Result<std::vector<host::TrayMenuItem>> build_tray_menu(host::App& app);
void on_tray_menu_event(host::App& app, const std::string& item_id);
void on_tray_icon_event(host::App& app, host::TrayIconEvent event, host::MouseButton button, bool button_up);
void on_global_shortcut(host::App& app, const host::Shortcut& shortcut, host::ShortcutState state);

}  // namespace pelmoran
