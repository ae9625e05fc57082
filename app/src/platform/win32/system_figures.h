/*
 * Declares the Win32 source of the platform's CPU, memory and power figures; each method yields
 * none when its system call fails.
 */
#pragma once
#include "platform/system_figures.h"

namespace platform::win32 {

// GetSystemTimes, GlobalMemoryStatusEx and GetSystemPowerStatus.
class Win32SystemFigures final : public SystemFigures {
 public:
  std::optional<CpuTimes> cpu_times() override;
  std::optional<uint32_t> memory_load() override;
  std::optional<PowerStatus> power_status() override;
};

}  // namespace platform::win32
