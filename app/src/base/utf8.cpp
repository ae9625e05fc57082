/*
 * Works with UTF-8 at the level of scalar values. next_scalar is the strict decoder: validation,
 * decoding and the White_Space trimmers all step through text with it. utf8_lossy uses its own
 * byte-range checks to decide how many bytes each U+FFFD replaces. utf8_prefix counts characters
 * by lead bytes alone, and append_utf8 handles the opposite direction.
 */
#include "base/utf8.h"

#include <cstdint>

namespace pelmoran {

namespace {

// Reads one scalar value at `i`; false on a malformed sequence.
bool next_scalar(std::string_view s, size_t& i, char32_t& out) {
  // The lead byte fixes the length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three and
  // 11110xxx four. A continuation byte or 0xF8–0xFF as a lead fails.
  const auto c = static_cast<unsigned char>(s[i]);
  size_t len;
  uint32_t cp;
  if (c < 0x80) {
    out = c;
    ++i;
    return true;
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
    return false;
  }
  // A sequence cut off by the end of the text fails instead of reading past it.
  if (i + len > s.size()) return false;
  for (size_t k = 1; k < len; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits. Example: C3 A9 starts with cp = 0x03, then (0x03 << 6)
    // | 0x29 = 0xE9.
    cp = (cp << 6) | (cc & 0x3F);
  }
  // These checks run after the value is assembled. A value a shorter form could hold is overlong;
  // C0 80 gives 0 with len 2 and is refused. Leads F5–F7 pass the mask but produce values past
  // 0x10FFFF.
  const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  out = static_cast<char32_t>(cp);
  i += len;
  return true;
}

// The byte length of the White_Space character starting at `i`, or 0.
size_t white_space_at(std::string_view s, size_t i) {
  size_t j = i;
  char32_t c;
  // Malformed bytes also give 0, so callers treat them as not white space.
  if (!next_scalar(s, j, c) || !is_white_space(c)) return 0;
  return j - i;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  char32_t c;
  while (i < s.size()) {
    if (!next_scalar(s, i, c)) return false;
  }
  return true;
}

std::optional<std::u32string> decode_utf8(std::string_view s) {
  std::u32string out;
  // There are never more scalar values than bytes, so the byte count is an upper bound.
  out.reserve(s.size());
  size_t i = 0;
  char32_t c;
  while (i < s.size()) {
    if (!next_scalar(s, i, c)) return std::nullopt;
    out.push_back(c);
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  // Values with no UTF-8 form are written as U+FFFD instead.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // Example: 0xE9 gives 0xC0 | 0x03 = C3, then 0x80 | 0x29 = A9.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

std::string utf8_prefix(const std::string& text, size_t count) {
  size_t chars = 0;
  // Every byte that is not a continuation byte counts, valid or not. Example: "aé b" with count 2
  // has lead bytes at 0, 1 and 3; at byte 3 chars is 2, so the result is "aé". A text with at most
  // `count` characters comes back whole.
  for (size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == count) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // This range covers U+2000–U+200A and so leaves out U+200B.
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string trim_white_space_end(std::string_view s) {
  // Walk forward so multi-byte characters are read whole; remember where the
  // last character that is not White_Space ends.
  size_t keep = 0;
  size_t i = 0;
  while (i < s.size()) {
    // Example: "ab", then U+00A0 (C2 A0), then a space. keep becomes 2 after "b", both spaces are
    // skipped, and the result is "ab".
    if (size_t n = white_space_at(s, i)) {
      i += n;
    } else {
      size_t j = i;
      char32_t c;
      // A malformed byte is kept and advances the loop by one byte, so the loop always makes
      // progress.
      if (!next_scalar(s, j, c)) j = i + 1;
      i = j;
      keep = i;
    }
  }
  return std::string(s.substr(0, keep));
}

std::string trim_white_space(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t n = white_space_at(s, start);
    if (n == 0) break;
    start += n;
  }
  return trim_white_space_end(s.substr(start));
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    // E0 needs A0–BF next to rule out overlong forms, and ED needs 80–9F to rule out surrogates.
    // F0 needs 90–BF, and F4 needs 80–8F to stay below 0x110000. C0, C1, F5–FF and stray
    // continuation bytes leave len at 0.
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    // The longest valid start of a sequence is replaced by one U+FFFD.
    size_t k = 1;
    // With len 0 the loop is skipped and k stays 1, so that byte alone becomes one U+FFFD.
    // Otherwise k counts the bytes that still fit. Example: E2 82 41 stops with k = 2, gives one
    // U+FFFD, and reading resumes at 41.
    while (len && k < len && i + k < s.size()) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if (k == 1 ? (cc < lo || cc > hi) : (cc & 0xC0) != 0x80) break;
      ++k;
    }
    if (len && k == len) {
      out.append(s.substr(i, len));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += k;
  }
  return out;
}

}  // namespace pelmoran
