/*
 * Finds which monitor holds a logical point by scaling it with each monitor's own factor.
 */
#include "host/geometry.h"

namespace host {

std::optional<Monitor> monitor_at_logical(const std::vector<Monitor>& monitors, double x, double y,
                                          double preferred_scale) {
  std::optional<Monitor> found;
  for (const auto& m : monitors) {
    const double px = x * m.scale_factor;
    const double py = y * m.scale_factor;
    const bool inside = px >= m.position.x && px < static_cast<double>(m.position.x) + m.size.width &&
                        py >= m.position.y && py < static_cast<double>(m.position.y) + m.size.height;
    if (!inside) continue;
    // Example: x=1000 on a scale-1 monitor spanning 0 to 1920 and a scale-2 monitor at 1920 falls
    // in both; preferred_scale 2 picks the second.
    if (!found || (m.scale_factor == preferred_scale && found->scale_factor != preferred_scale)) found = m;
  }
  return found;
}

}  // namespace host
