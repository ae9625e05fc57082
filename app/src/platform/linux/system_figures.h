#pragma once
// System figures from <root>/proc/stat, <root>/proc/meminfo and
// <root>/sys/class/power_supply, given in the system figures' own codes.
#include <filesystem>

#include "platform/system_figures.h"

namespace platform::linux_desktop {

class LinuxSystemFigures final : public SystemFigures {
 public:
  explicit LinuxSystemFigures(std::filesystem::path root = "/") : root_(std::move(root)) {}
  std::optional<CpuTimes> cpu_times() override;
  std::optional<uint32_t> memory_load() override;
  std::optional<PowerStatus> power_status() override;

 private:
  std::filesystem::path root_;
};

}  // namespace platform::linux_desktop
