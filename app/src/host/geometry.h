#pragma once
#include <cstdint>
#include <string>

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

}  // namespace host
