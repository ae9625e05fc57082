#include "base/strict_json.h"

#include <set>
#include <vector>

namespace pelmoran {

namespace {
struct DuplicateField {};
}  // namespace

std::optional<Json> parse_records(const std::string& text, int record_depth) {
  std::vector<std::set<std::string>> keys;  // one set per open object
  auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
    using E = Json::parse_event_t;
    if (event == E::object_start) {
      keys.emplace_back();
    } else if (event == E::object_end) {
      keys.pop_back();
    } else if (event == E::key) {
      // The key of a member of an object at depth d is reported at depth d + 1.
      if (depth == record_depth + 1 && !keys.back().insert(parsed.get<std::string>()).second) {
        throw DuplicateField{};
      }
    }
    return true;
  };
  try {
    Json value = Json::parse(text, callback, true);
    return value;
  } catch (const DuplicateField&) {
    return std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

}  // namespace pelmoran
