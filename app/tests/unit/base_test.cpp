#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/f32.h"
#include "base/strict_json.h"
#include "base/utf8.h"
#include "host/json.h"
#include "host/page_protocol.h"
#include "notes/store.h"

namespace pelmoran {
namespace {

// An object of n members {"k0":0,"k1":1,...} inside `before` and `after`.
std::string wide_object(size_t n, const std::string& before = "", const std::string& after = "") {
  std::string text = before + "{";
  for (size_t i = 0; i < n; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}" + after;
}

// Reading is linear in the members of an object: a million of them take well
// under a second, where looking each one up among the members before it (half
// a million million key comparisons) would not end within the suite's run.
TEST(StrictJson, WideObjectsAreReadInLinearTime) {
  const size_t n = 1000000;
  auto read = read_json(wide_object(n), JsonReading{});
  ASSERT_TRUE(read);
  ASSERT_EQ(read->value.size(), n);
  // In order, each with its own value.
  size_t i = 0, misplaced = 0;
  for (const auto& [key, value] : read->value.items()) {
    misplaced += value != i || key != "k" + std::to_string(i);
    ++i;
  }
  EXPECT_EQ(misplaced, 0u);
}

TEST(StrictJson, ARepeatedKeyKeepsItsPlaceAndItsLastValueOrIsRefused) {
  // Small objects are searched in order, wide ones through an index.
  for (int members : {2, 40}) {
    // k1 given again at the end, inside the record at depth 1.
    std::string record = wide_object(members);
    record.insert(record.size() - 1, ",\"k1\":\"again\"");
    const std::string text = "[" + record + "]";
    const auto theirs = Json::parse(text);
    auto ours = read_json(text, JsonReading{});
    ASSERT_TRUE(ours) << members;
    EXPECT_EQ(ours->value, theirs) << members;
    EXPECT_EQ(ours->value[0].size(), static_cast<size_t>(members)) << members;
    EXPECT_EQ(ours->value[0]["k1"], "again") << members;
    EXPECT_TRUE(parse_records(text, 0)) << members;
    EXPECT_FALSE(parse_records(text, 1)) << members;
  }
}

TEST(StrictJson, WhatLiesTooDeepIsLeftOutAndReported) {
  const auto read = read_json(R"({"a":[1,[2,[3]]],"b":{"c":{"d":1}},"e":4})", JsonReading{std::nullopt, 2});
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->too_deep);
  EXPECT_EQ(read->value, Json::parse(R"({"a":[1],"b":{},"e":4})"));
  for (const char* bad : {"", "{", R"({"a":1,})", "[1] 2", R"({"a" 1})"}) EXPECT_FALSE(read_json(bad, JsonReading{})) << bad;
}

// The readers of outside input that take wide objects: a page message's
// arguments, a clip.json record and notes.json with a hundred thousand notes.
TEST(StrictJson, TheReadersOfOutsideInputTakeWideObjects) {
  const size_t n = 100000;
  auto call = host::protocol::parse_call(wide_object(n, R"({"t":"invoke","id":1,"cmd":"c","args":)", "}"));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->args.size(), n);
  auto clip = parse_records("[" + wide_object(n) + "]", 1);
  ASSERT_TRUE(clip);
  EXPECT_EQ((*clip)[0].size(), n);
  std::string notes = "{";
  for (size_t i = 0; i < n; ++i) {
    notes += (i ? "," : "") + std::string("\"n") + std::to_string(i) + R"(":{"x":1,"y":2,"w":3,"h":4,"open":false})";
  }
  auto meta = parse_notes_meta(notes + "}");
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->map.size(), n);
}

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
