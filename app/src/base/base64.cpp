/*
 * Encodes bytes as standard padded Base64 and decodes it strictly. Both base64_encode overloads
 * and png_data_url pass their work to base64_append, which sizes the output once and writes four
 * characters for every three bytes. base64_decode reads characters back through kValues, a reverse
 * table built from kAlphabet when the program is compiled.
 */
#include "base/base64.h"

#include <array>

namespace pelmoran {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Reverse table: each alphabet character maps to its index, and every other byte value, '='
// included, maps to -1, which base64_decode rejects.
constexpr std::array<int8_t, 256> make_values() {
  std::array<int8_t, 256> v{};
  for (auto& x : v) x = -1;
  for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return v;
}
constexpr auto kValues = make_values();

}  // namespace

std::string base64_encode(std::span<const uint8_t> in) {
  std::string out;
  base64_append(out, in);
  return out;
}

void base64_append(std::string& out, std::span<const uint8_t> in) {
  const size_t start = out.size();
  // Four characters for each started group of three bytes: 5 bytes give (5 + 2) / 3 * 4 = 8
  // characters, padding included, so the writes below stay inside the resized string.
  out.resize(start + (in.size() + 2) / 3 * 4);
  char* o = out.data() + start;
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const uint32_t n = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    *o++ = kAlphabet[n >> 18];
    *o++ = kAlphabet[(n >> 12) & 63];
    *o++ = kAlphabet[(n >> 6) & 63];
    *o++ = kAlphabet[n & 63];
  }
  // One or two bytes are left; the missing ones count as zero and their characters become '='. For
  // the single byte 0x4D, n = 0x4D0000, which gives "TQ==".
  const size_t rest = in.size() - i;
  if (rest > 0) {
    uint32_t n = uint32_t{in[i]} << 16;
    if (rest == 2) n |= uint32_t{in[i + 1]} << 8;
    *o++ = kAlphabet[n >> 18];
    *o++ = kAlphabet[(n >> 12) & 63];
    *o++ = rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    *o++ = '=';
  }
}

std::string png_data_url(std::span<const uint8_t> png) {
  static constexpr std::string_view kPrefix = "data:image/png;base64,";
  std::string url;
  url.reserve(kPrefix.size() + (png.size() + 2) / 3 * 4);
  url.append(kPrefix);
  base64_append(url, png);
  return url;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  // Padding is read only from the last two characters; an '=' anywhere else is not in kValues and
  // fails below.
  if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Only the final group may be padded: its padded positions add zero bits instead of being
    // looked up.
    const size_t usable = last ? 4 - pad : 4;
    uint32_t n = 0;
    for (size_t k = 0; k < 4; ++k) {
      int v = 0;
      if (k < usable) {
        v = kValues[static_cast<unsigned char>(text[i + k])];
        if (v < 0) return std::nullopt;
      }
      n = (n << 6) | static_cast<uint32_t>(v);
    }
    // A group with 2 usable characters yields 1 byte, 3 yield 2, and 4 yield 3.
    out.push_back(static_cast<uint8_t>(n >> 16));
    if (usable >= 3) out.push_back(static_cast<uint8_t>(n >> 8));
    if (usable == 4) out.push_back(static_cast<uint8_t>(n));
    // The bits that padding leaves over must be zero (one encoding per byte string).
    if (usable == 2 && (n & 0xFFFF) != 0) return std::nullopt;
    if (usable == 3 && (n & 0xFF) != 0) return std::nullopt;
  }
  return out;
}

}  // namespace pelmoran
