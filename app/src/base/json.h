#pragma once
#include <nlohmann/json.hpp>

namespace pelmoran {
// Key order is kept as written: answers list their keys in a fixed order.
using Json = nlohmann::ordered_json;
}  // namespace pelmoran
