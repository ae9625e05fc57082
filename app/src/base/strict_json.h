#pragma once
#include <optional>
#include <string>

#include "base/json.h"

namespace pelmoran {

// Parses a whole JSON text (only whitespace may follow it). Records are read
// field by field, so a field given twice in an object at `record_depth`
// (0 = the top-level value) is an error, as is any syntax error.
std::optional<Json> parse_records(const std::string& text, int record_depth);

}  // namespace pelmoran
