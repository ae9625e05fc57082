#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Physical pixels unless a name says otherwise.
struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

enum class Unit { logical, physical };

// A position or size as a page or the program asks for it: logical values are
// multiplied by the window's scale factor by the backend.
struct Position {
  Unit unit = Unit::physical;
  double x = 0;
  double y = 0;
};

struct Extent {
  Unit unit = Unit::physical;
  double width = 0;
  double height = 0;
};

struct Monitor {
  std::string name;
  Point position;  // physical
  Size size;       // physical
  double scale_factor = 1.0;
  bool operator==(const Monitor&) const = default;
};

// The monitor that holds a point given in logical pixels: the point converted
// with a monitor's own scale factor falls inside it. On monitors of mixed
// scales more than one may; the one of `preferred_scale` (the scale the point
// was reckoned with) then wins, else the first. None when no monitor does.
std::optional<Monitor> monitor_at_logical(const std::vector<Monitor>& monitors, double x, double y,
                                          double preferred_scale);

}  // namespace host
