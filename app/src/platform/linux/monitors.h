#pragma once
// The displays as GDK sees them, in physical pixels.
#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "host/geometry.h"

namespace platform::linux_desktop {

std::vector<host::Monitor> all_monitors(GdkDisplay* display);
std::optional<host::Monitor> primary_monitor(GdkDisplay* display);
// The monitor holding a point (logical), else the nearest one.
std::optional<host::Monitor> monitor_at(GdkDisplay* display, int x, int y);

}  // namespace platform::linux_desktop
