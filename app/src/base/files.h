#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace pelmoran {

// The whole file as text; none when it cannot be read or is not valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace pelmoran
