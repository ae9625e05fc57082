#pragma once
// The camera switch: the current user's camera consent value, the one the
// system's privacy settings use ("Deny" blocks the camera).
#include <string>
#include <vector>

#include "host/result.h"
#include "core/command.h"
#include "platform/settings_store.h"

namespace pelmoran {

inline constexpr char kCamConsentKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\webcam";

// Whether the consent value reads "Deny" (in any letter case); every failure
// reads as not blocked.
bool is_cam_blocked(platform::SettingsStore& store);
// Writes "Deny" or "Allow" to the consent value, then the same to its copy
// under "NonPackaged"; only the first write's failure is reported.
host::Status write_cam_consent(platform::SettingsStore& store, bool blocked);
// Stores `data` as the text value "Value" of `subkey`.
host::Status reg_set_string(platform::SettingsStore& store, const std::string& subkey, const std::string& data);

// Ctrl+Alt+K: flips the consent value and tells the pages ("quab://cam" with
// the new state); a failed write is logged and nothing is emitted.
void toggle_camera(host::App& app);

std::vector<CommandSpec> camera_commands();

}  // namespace pelmoran
