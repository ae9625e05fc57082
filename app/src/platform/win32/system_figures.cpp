/*
 * Reads system-wide CPU times, memory load and power state directly from the kernel calls. Each
 * method returns none when its call fails, and otherwise copies the fields out unchanged. No state
 * is kept between calls.
 */
#include "platform/win32/system_figures.h"

#include <windows.h>

namespace platform::win32 {

namespace {

// Joins the two 32-bit halves into one count of 100 ns units: high 1 and low 5 give 4294967296 + 5
// = 4294967301.
uint64_t ticks(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

}  // namespace

std::optional<CpuTimes> Win32SystemFigures::cpu_times() {
  FILETIME idle{}, kernel{}, user{};
  if (!GetSystemTimes(&idle, &kernel, &user)) return std::nullopt;
  return CpuTimes{ticks(idle), ticks(kernel), ticks(user)};
}

std::optional<uint32_t> Win32SystemFigures::memory_load() {
  MEMORYSTATUSEX status{};
  // GlobalMemoryStatusEx fails unless dwLength already holds the structure's size, so the size is
  // set before the call.
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return status.dwMemoryLoad;
}

std::optional<PowerStatus> Win32SystemFigures::power_status() {
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status)) return std::nullopt;
  return PowerStatus{status.ACLineStatus, status.BatteryFlag, status.BatteryLifePercent};
}

}  // namespace platform::win32
