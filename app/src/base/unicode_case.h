#pragma once
// Unicode's default full case mappings, the same on every target: the tables
// are generated at build time from the Unicode Character Database.
#include <string>
#include <string_view>

namespace pelmoran {

// The full upper- and lower-case mappings of one character, which may be
// longer than it ("ß" → "SS", "İ" → "i̇"); the character itself when it has none.
std::u32string upper_case_of(char32_t c);
std::u32string lower_case_of(char32_t c);

// The Cased and Case_Ignorable properties.
bool is_cased(char32_t c);
bool is_case_ignorable(char32_t c);

// A UTF-8 text lower-cased character by character, with the final-sigma rule
// ("ΟΔΟΣ" → "οδος" ending in "ς"). A text that is not UTF-8 comes back unchanged.
std::string lower_case(std::string_view utf8);

// The text with its first character upper-cased ("ärger" → "Ärger",
// "ßx" → "SSx"), the rest unchanged. A text that is not UTF-8 comes back unchanged.
std::string upper_case_first(std::string_view utf8);

}  // namespace pelmoran
