/*
 * Maps characters and UTF-8 texts through the generated case tables. Single characters are looked
 * up by binary search in the sorted mapping and range tables. Whole texts are decoded to scalar
 * values, mapped one by one and encoded back. Only lower_case looks at a character's neighbours,
 * and only to choose the final sigma.
 */
#include "base/unicode_case.h"

#include <algorithm>

#include "base/unicode_case_tables.h"
#include "base/utf8.h"

namespace pelmoran {

namespace {

using unicode_tables::CaseMapping;
using unicode_tables::CodeRange;

// Binary search on `from`. Cells of 0 are unused, so the result holds one to three code points. A
// character that is not in the table comes back alone.
std::u32string mapped(std::span<const CaseMapping> table, char32_t c) {
  auto it = std::lower_bound(table.begin(), table.end(), c, [](const CaseMapping& m, char32_t v) { return m.from < v; });
  if (it == table.end() || it->from != c) return std::u32string(1, c);
  std::u32string out;
  for (char32_t t : it->to) {
    if (t) out.push_back(t);
  }
  return out;
}

bool in_ranges(std::span<const CodeRange> ranges, char32_t c) {
  // upper_bound finds the first range that starts after `c`, so the range before it is the only
  // one that can hold `c`. Example: ranges 0x41–0x5A and 0x61–0x7A with c = 0x62 land at the end;
  // the previous range starts at 0x61, and 0x62 ≤ 0x7A, so the answer is true.
  auto it = std::upper_bound(ranges.begin(), ranges.end(), c, [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != ranges.begin() && c <= std::prev(it)->last;
}

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;

// Final_Sigma: a cased letter before (past case-ignorable ones) and none after.
bool ends_a_word(const std::u32string& text, size_t i) {
  // The scan goes back from `i` and skips case-ignorable characters; the first other character
  // decides. In "ΟΔΟΣ" the Ο before Σ is cased and nothing follows it, so Σ becomes ς. A lone Σ
  // has nothing cased before it and becomes σ through the table.
  bool cased_before = false;
  for (size_t j = i; j-- > 0;) {
    if (is_case_ignorable(text[j])) continue;
    cased_before = is_cased(text[j]);
    break;
  }
  if (!cased_before) return false;
  for (size_t j = i + 1; j < text.size(); ++j) {
    if (is_case_ignorable(text[j])) continue;
    return !is_cased(text[j]);
  }
  return true;
}

}  // namespace

std::u32string upper_case_of(char32_t c) { return mapped(unicode_tables::upper, c); }
std::u32string lower_case_of(char32_t c) { return mapped(unicode_tables::lower, c); }
bool is_cased(char32_t c) { return in_ranges(unicode_tables::cased, c); }
bool is_case_ignorable(char32_t c) { return in_ranges(unicode_tables::case_ignorable, c); }

std::string lower_case(std::string_view utf8) {
  auto text = decode_utf8(utf8);
  if (!text) return std::string(utf8);
  std::u32string out;
  out.reserve(text->size());
  for (size_t i = 0; i < text->size(); ++i) {
    const char32_t c = (*text)[i];
    if (c == kCapitalSigma && ends_a_word(*text, i)) {
      out.push_back(kFinalSigma);
    } else {
      out += lower_case_of(c);
    }
  }
  return encode_utf8(out);
}

std::string upper_case_first(std::string_view utf8) {
  auto text = decode_utf8(utf8);
  if (!text || text->empty()) return std::string(utf8);
  // The first character may map to several code points ("ß" gives "SS"). The rest is appended from
  // index 1 untouched.
  std::u32string out = upper_case_of(text->front());
  out.append(*text, 1);
  return encode_utf8(out);
}

}  // namespace pelmoran
