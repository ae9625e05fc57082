#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/f32.h"
#include "base/utf8.h"
#include "host/json.h"

namespace pelmoran {
namespace {

TEST(Base64, RoundTripsTheStandardVectors) {
  // RFC 4648, section 10.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64_encode(std::string_view(bytes)), text);
    auto back = base64_decode(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(std::string(back->begin(), back->end()), bytes);
  }
}

TEST(Base64, RefusesWhatIsNotStrict) {
  for (const char* text : {"Zg", "Zg=", "Zm9v\n", " Zm9v", "Zm9v====", "Z===", "Zm=v", "Zh==", "Zm9=", "Zm9v-_A=",
                           "=Zm9"}) {
    EXPECT_FALSE(base64_decode(text)) << text;
  }
}

TEST(F32, PrintsTheShortestFormThatReadsBack) {
  const std::vector<std::pair<float, std::string>> cases = {
      {0.4f, "0.4"}, {0.0f, "0.0"}, {1.0f, "1.0"}, {0.37f, "0.37"}, {-0.2f, "-0.2"}, {100.0f, "100.0"},
      {1e-7f, "1e-07"}, {std::numeric_limits<float>::quiet_NaN(), "NaN"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(f32_text(value), text);
}

TEST(F32, JsonNumberPrintsLikeTheFloat) {
  EXPECT_EQ(host::Json(f32_json(0.4f)).dump(), "0.4");
  EXPECT_EQ(host::Json(f32_json(1.0f)).dump(), "1.0");
  EXPECT_EQ(host::Json(f32_json(0.0f)).dump(), "0.0");
  EXPECT_EQ(host::Json(f32_json(std::numeric_limits<float>::infinity())).dump(), "null");
}

TEST(Utf8, ValidatesAndDecodes) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"plain", true},         {"ı ğ 😀", true},       {"\xc0\xaf", false},  // overlong
      {"\xed\xa0\x80", false},  // surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\xe2\x82", false},      // cut short
      {"\x80", false}};
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(is_valid_utf8(text), valid) << text;
    EXPECT_EQ(decode_utf8(text).has_value(), valid) << text;
  }
  EXPECT_EQ(*decode_utf8("aı😀"), (std::u32string{U'a', U'ı', U'😀'}));
  EXPECT_EQ(encode_utf8(U"aı😀"), "aı😀");
  EXPECT_EQ(encode_utf8(std::u32string{0xD800}), "\xef\xbf\xbd");
}

TEST(Utf8, PrefixCountsScalarValues) {
  EXPECT_EQ(utf8_prefix("ağaç", 2), "ağ");
  EXPECT_EQ(utf8_prefix("😀😀😀", 1), "😀");
  EXPECT_EQ(utf8_prefix("ab", 5), "ab");
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      // text, both ends, end only
      {" \t a b \r\n", "a b", " \t a b"},
      {"\u00a0x\u3000", "x", "\u00a0x"},
      {"\u200bx\u200b", "\u200bx\u200b", "\u200bx\u200b"},  // zero width space is not White_Space
      {"\u00a0", "", ""},
      {"\u2028\u2029x\u202f\u205f\u1680\u0085", "x", "\u2028\u2029x"},
      {"", "", ""}};
  for (const auto& [text, both, end] : cases) {
    EXPECT_EQ(trim_white_space(text), both) << text;
    EXPECT_EQ(trim_white_space_end(text), end) << text;
  }
}

}  // namespace
}  // namespace pelmoran
