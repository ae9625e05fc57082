#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace pelmoran {

// How read_json treats what it reads.
struct JsonReading {
  // Objects that lie inside this many arrays and objects (0: the top-level
  // value) refuse a key given twice; elsewhere the key keeps its first place
  // and its last value, as nlohmann's own reader does.
  std::optional<int> unique_keys_at;
  // Arrays and objects that lie inside this many others are left out as they
  // are read (from an array, or with their key from an object).
  std::optional<int> max_nesting;
};

struct JsonRead {
  Json value;
  bool too_deep = false;  // something was left out for max_nesting
};

// Reads a whole JSON text (only whitespace may follow it) in time linear in
// its size, however many members its objects have (nlohmann's ordered object
// looks each key up one by one). Nullopt for a syntax error or a refused key.
std::optional<JsonRead> read_json(std::string_view text, const JsonReading& how);

// Parses a whole JSON text (only whitespace may follow it). Records are read
// field by field, so a field given twice in an object at `record_depth`
// (0 = the top-level value) is an error, as is any syntax error.
std::optional<Json> parse_records(const std::string& text, int record_depth);

}  // namespace pelmoran
