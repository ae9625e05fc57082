/*
 * Describes displays as host::Monitor records: the full monitor rectangle in virtual-screen
 * coordinates, the device name and the monitor's scale. all_monitors and primary_monitor both go
 * through describe_monitor, so a monitor whose information cannot be read is left out rather than
 * failing the call.
 */
#include "platform/win32/monitors.h"

#include "platform/win32/dpi.h"
#include "platform/win32/text.h"

namespace platform::win32 {

std::optional<host::Monitor> describe_monitor(HMONITOR monitor) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
  const RECT& r = info.rcMonitor;
  host::Monitor m;
  m.name = narrow(info.szDevice);
  m.position = {r.left, r.top};
  // rcMonitor is the whole monitor, not its work area: {-1920, 0, 0, 1080} gives position (-1920,
  // 0) and size 1920 by 1080.
  m.size = {static_cast<uint32_t>(r.right - r.left), static_cast<uint32_t>(r.bottom - r.top)};
  m.scale_factor = monitor_scale(monitor);
  return m;
}

std::vector<host::Monitor> all_monitors() {
  std::vector<host::Monitor> out;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        // The output vector travels through LPARAM; returning TRUE keeps the enumeration going
        // past a monitor that could not be described.
        if (auto m = describe_monitor(monitor)) reinterpret_cast<std::vector<host::Monitor>*>(data)->push_back(*m);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

std::optional<host::Monitor> primary_monitor() {
  // The primary monitor is the one whose top-left corner is the origin.
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // MONITOR_DEFAULTTONULL gives null when no monitor covers the origin, and the flag check
  // confirms the monitor found is the primary one.
  if (!monitor || !GetMonitorInfoW(monitor, &info) || !(info.dwFlags & MONITORINFOF_PRIMARY)) return std::nullopt;
  return describe_monitor(monitor);
}

}  // namespace platform::win32
