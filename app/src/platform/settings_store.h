#pragma once
// The current user's settings of the system (the registry's current-user
// hive on Windows): text values under a key path.
#include <cstddef>
#include <string>

#include "host/result.h"

namespace platform {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The text value `name` under `key`, read into a buffer of `max_units`
  // UTF-16 units (its terminating NUL included). An error when the key or
  // the value is missing, when the value is no text, or when it does not fit.
  // Units that are no valid UTF-16 come back as U+FFFD.
  virtual host::Result<std::string> read_text(const std::string& key, const std::string& name,
                                              size_t max_units) = 0;
  // Stores `data` as the text value `name` under `key`, creating the key.
  // The error text is the system's description of the failure.
  virtual host::Status write_text(const std::string& key, const std::string& name, const std::string& data) = 0;
};

}  // namespace platform
