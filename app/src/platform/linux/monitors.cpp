/*
 * Turns each GDK monitor into a host::Monitor in physical pixels by multiplying its logical
 * geometry by its integer scale factor. The single-monitor lookups also find the monitor's place
 * in the display's list, which is used only for the fallback name.
 */
#include "platform/linux/monitors.h"

#include <string>

namespace platform::linux_desktop {

namespace {

host::Monitor describe(GdkMonitor* monitor, int index) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  host::Monitor m;
  // An empty or missing model gives a name counted from 1, so index 0 reads "Monitor 1".
  m.name = model && *model ? model : "Monitor " + std::to_string(index + 1);
  // Example: a logical area at (1920, 0) of 1920x1080 with scale 2 gives position (3840, 0) and
  // size 3840x2160.
  m.position = {area.x * scale, area.y * scale};
  m.size = {static_cast<uint32_t>(area.width * scale), static_cast<uint32_t>(area.height * scale)};
  m.scale_factor = scale;
  return m;
}

int index_of(GdkDisplay* display, GdkMonitor* monitor) {
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) return i;
  }
  // A monitor missing from the list counts as index 0.
  return 0;
}

}  // namespace

std::vector<host::Monitor> all_monitors(GdkDisplay* display) {
  std::vector<host::Monitor> out;
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) out.push_back(describe(gdk_display_get_monitor(display, i), i));
  return out;
}

std::optional<host::Monitor> primary_monitor(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) return std::nullopt;
  return describe(monitor, index_of(display, monitor));
}

std::optional<host::Monitor> monitor_at(GdkDisplay* display, int x, int y) {
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  if (!monitor) return std::nullopt;
  return describe(monitor, index_of(display, monitor));
}

}  // namespace platform::linux_desktop
