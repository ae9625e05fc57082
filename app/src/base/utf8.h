#pragma once
// UTF-8 texts: validation, scalar values, prefixes and Unicode White_Space.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelmoran {

// Well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The scalar values of a well-formed UTF-8 text; none when it is not one.
std::optional<std::u32string> decode_utf8(std::string_view text);

// Bytes read as UTF-8, each maximal ill-formed subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// UTF-8 of scalar values; a surrogate or a value past U+10FFFF becomes U+FFFD.
std::string encode_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t c);

// The first `count` characters (Unicode scalar values) of a UTF-8 text.
std::string utf8_prefix(const std::string& text, size_t count);

// The Unicode White_Space property (U+00A0 and U+3000 have it, U+200B does not).
bool is_white_space(char32_t c);

// A UTF-8 text without White_Space characters at both ends, or at its end only.
// Bytes that are not UTF-8 are kept as they are.
std::string trim_white_space(std::string_view text);
std::string trim_white_space_end(std::string_view text);

}  // namespace pelmoran
