#pragma once
#include <cstddef>
#include <string>

namespace pelmoran {

// The first `count` characters (Unicode scalar values) of a UTF-8 text.
std::string utf8_prefix(const std::string& text, size_t count);

}  // namespace pelmoran
