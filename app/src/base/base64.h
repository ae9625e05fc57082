#pragma once
// Base64 of RFC 4648 (the standard alphabet, with padding), as data URLs use it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmoran {

std::string base64_encode(std::span<const uint8_t> bytes);
std::string base64_encode(std::string_view bytes);
// Appends the encoding to `out` in one pass (a data URL's payload after its prefix).
void base64_append(std::string& out, std::span<const uint8_t> bytes);
// "data:image/png;base64," and the encoding of `png`, built in one allocation.
std::string png_data_url(std::span<const uint8_t> png);

// Strict: the length is a multiple of four, padding only at the end and only
// where the length needs it, the unused bits of the last character zero, and
// nothing outside the alphabet (no whitespace). None otherwise.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace pelmoran
