/*
 * The registry-backed SettingsStore, where each key is a subkey path under the current user's hive
 * and each name is a string value.
 */
#pragma once
#include "platform/settings_store.h"

namespace platform::win32 {

// The current user's registry hive (HKEY_CURRENT_USER).
class RegistrySettings final : public SettingsStore {
 public:
  host::Result<std::string> read_text(const std::string& key, const std::string& name, size_t max_units) override;
  host::Status write_text(const std::string& key, const std::string& name, const std::string& data) override;
};

}  // namespace platform::win32
