#pragma once
// The text of the JSON the host sends to its pages.
#include <string>

#include "host/json.h"

namespace host {

// The value as compact JSON, laid out as nlohmann's dump() lays it out, but:
// each floating-point number in the shortest form that reads back as the same
// double (so a 32-bit float stored through f32_json arrives as the float's own
// shortest form), and text that is not UTF-8 with U+FFFD in place of each
// ill-formed sequence. Never throws for any value.
std::string write_json(const Json& value);

}  // namespace host
