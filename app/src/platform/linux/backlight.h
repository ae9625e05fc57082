#pragma once
// The panel's helper on Linux: it runs inside the program and answers the
// helper's line protocol from the first backlight device under
// <root>/sys/class/backlight. "g" answers the brightness in percent (-1
// without a device); a level sets it and answers "ok".
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/brightness.h"

namespace platform::linux_desktop {

// Sets a device's brightness by other means when its file is not writable
// (logind on a desktop session); arguments: device name, raw value.
using BacklightSetter = std::function<host::Status(const std::string& device, uint32_t value)>;

class BacklightHelper final : public PanelHelper {
 public:
  BacklightHelper(std::filesystem::path root, BacklightSetter fallback)
      : root_(std::move(root)), fallback_(std::move(fallback)) {}

  host::Status send(const std::string& request) override;
  host::Result<LineRead> read_line(std::chrono::milliseconds bound) override;
  void kill() override { ended_ = true; }

 private:
  struct Device {
    std::filesystem::path dir;
    uint64_t brightness = 0;
    uint64_t max = 0;
  };
  std::optional<Device> first_device() const;
  void set(uint32_t percent);

  std::filesystem::path root_;
  BacklightSetter fallback_;
  std::optional<std::string> answer_;
  bool ended_ = false;
};

}  // namespace platform::linux_desktop
