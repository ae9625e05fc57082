// UTF-16 from the system as the program's UTF-8: every ill-formed unit as
// U+FFFD for text, or the whole name as "" where only an exact one will do.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/text.h"

namespace {

using platform::win32::IllFormed;
using platform::win32::narrow;

TEST(Text, Utf16IsNarrowedAsTheCallerAsksForIllFormedUnits) {
  struct Case {
    const char* what;
    std::wstring utf16;
    std::string replaced;
    std::string strict;
  };
  const wchar_t high = 0xD83D, low = 0xDE00;  // U+1F600 as a pair
  const Case cases[] = {
      {"empty", L"", "", ""},
      {"one to three bytes", L"a\u00e7\u20ac", "a\xC3\xA7\xE2\x82\xAC", "a\xC3\xA7\xE2\x82\xAC"},
      {"a pair", {L'x', high, low}, "x\xF0\x9F\x98\x80", "x\xF0\x9F\x98\x80"},
      {"a high unit at the end", {L'x', high}, "x\xEF\xBF\xBD", ""},
      {"a low unit alone", {low, L'y'}, "\xEF\xBF\xBDy", ""},
      {"two high units then a low one", {high, high, low}, "\xEF\xBF\xBD\xF0\x9F\x98\x80", ""},
      {"a NUL inside", std::wstring(L"a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(narrow(c.utf16), c.replaced) << c.what;
    EXPECT_EQ(narrow(c.utf16, IllFormed::empty), c.strict) << c.what;
  }
}

}  // namespace
