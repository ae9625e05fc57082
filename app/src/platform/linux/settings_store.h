#pragma once
// Linux keeps no per-user store of the system's privacy settings: nothing can
// be read, and writing fails with a text that says so.
#include "platform/settings_store.h"

namespace platform::linux_desktop {

inline constexpr char kNoSettingsStore[] = "bu sistemde kamera izni ayarı yok";

class NoSettingsStore final : public SettingsStore {
 public:
  host::Result<std::string> read_text(const std::string&, const std::string&, size_t) override {
    return host::fail(kNoSettingsStore);
  }
  host::Status write_text(const std::string&, const std::string&, const std::string&) override {
    return host::fail(kNoSettingsStore);
  }
};

}  // namespace platform::linux_desktop
