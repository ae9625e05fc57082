/*
 * Formats floats with std::to_chars, whose float overload gives the shortest text that reads back
 * as the same float.
 */
#include "base/f32.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace pelmoran {

std::string f32_text(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, end);
  // Without a '.', an exponent or an 'n', the text is a whole number such as "1", which gets ".0"
  // appended.
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

double f32_json(float value) {
  if (!std::isfinite(value)) return std::numeric_limits<double>::quiet_NaN();
  char buf[32];
  // Parsing the float's short text as a double gives the double nearest that decimal, for example
  // 0.4 rather than the float's exact value.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  double out = 0;
  std::from_chars(buf, end, out);
  return out;
}

}  // namespace pelmoran
