#include <gtest/gtest.h>

#include "base/unicode_case.h"

namespace {

TEST(UnicodeCase, FirstCharacterUpperCasedByTheFullMapping) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"ärger", "Ärger"},
      {"ßx", "SSx"},                 // one character becomes two
      {"ŉa", "\u02BCNa"},            // and keeps the rest as it was
      {"ǆemal", "Ǆemal"},            // upper case, not title case
      {"ﬁle", "FIle"},
      {"iy", "Iy"},                  // no language rules: never "İ"
      {"Zoom", "Zoom"},
      {"1password", "1password"},
      {"", ""},
      {"\xFF" "abc", "\xFF" "abc"},  // not UTF-8: left alone
  };
  for (const auto& c : cases) EXPECT_EQ(pelmoran::upper_case_first(c.in), c.out) << c.in;
}

TEST(UnicodeCase, LowerCasingIsFullAndKnowsTheFinalSigma) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"İstanbul", "i\u0307stanbul"},  // two code points
      {"ÇAĞRI", "çağri"},
      {"ΟΔΟΣ", "\u03BF\u03B4\u03BF\u03C2"},  // ends in ς
      {"ΟΔΟΣ.", "\u03BF\u03B4\u03BF\u03C2."},
      {"ΣΑΣ ΣΟΦΟΣ", "\u03C3\u03B1\u03C2 \u03C3\u03BF\u03C6\u03BF\u03C2"},
      {"Σ", "\u03C3"},                 // no letter before it
      {"ΑΣ'Β", "\u03B1\u03C3'\u03B2"},  // a letter after it, past the apostrophe
      {"CHROME", "chrome"},
      {"\xC3" "(", "\xC3" "("},
  };
  for (const auto& c : cases) EXPECT_EQ(pelmoran::lower_case(c.in), c.out) << c.in;
}

}  // namespace
