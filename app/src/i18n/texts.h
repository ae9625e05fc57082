#pragma once
#include <mutex>
#include <string>
#include <string_view>

namespace pelmoran {

inline constexpr const char* kLanguages[] = {"tr", "en", "fr", "es", "de", "id"};

// The core's interface language as the pages last set it; empty until then.
struct LangSlot {
  std::mutex lock;
  std::string code;
};
extern LangSlot LANG;

// LANG, or "tr" while it is empty.
std::string current_lang();
bool is_known_lang(std::string_view code);
void store_lang(const std::string& code);

// The key's text in the current language; English for a language outside the
// table, the key itself for a key outside it.
std::string tr(std::string_view key);

}  // namespace pelmoran
