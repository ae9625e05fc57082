/*
 * Reads a whole file in binary mode and returns it only when reading did not fail badly and the
 * bytes are valid UTF-8.
 */
#include "base/files.h"

#include <fstream>
#include <iterator>

#include "base/utf8.h"

namespace pelmoran {

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace pelmoran
