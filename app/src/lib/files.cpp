/*
 * Reads a whole file as bytes and accepts it only when it is well-formed UTF-8, checked by a
 * hand-written decoder.
 */
#include "lib/files.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace pelmoran {

bool is_valid_utf8(const std::string& s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      // A continuation byte in lead position, or a byte from F8 to FF, is invalid.
      return false;
    }
    // A sequence that runs past the end fails, for example a three-byte lead as the last byte.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms such as C0 80 for U+0000, values above U+10FFFF, and the UTF-16
    // surrogate range.
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // bad() marks a read error; reaching the end of the file is not one.
  if (in.bad() || !is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace pelmoran
