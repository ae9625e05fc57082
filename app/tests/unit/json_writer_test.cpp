// The text of what the host sends to its pages: nlohmann's layout, numbers in
// their shortest form, and text that is not UTF-8 repaired instead of thrown at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "base/f32.h"
#include "host/json_writer.h"

using host::Json;
using host::write_json;

TEST(JsonWriter, LaysOutValuesAsDumpDoes) {
  const Json doc = Json::parse(R"({"t":"answer","id":7,"ok":true,"value":{"list":[1,-2,3.5,true,false,null,"x"],
      "text":"tab\t \"quoted\" back\\slash \u0001 \u001f \u007f ğ 😀 /","empty":{},"none":[],"big":18446744073709551615,
      "numbers":[0.0,-0.0,1.0,240.0,412.5,0.001,0.0001,1e-05,1e+15,123456789012345.0,1e+300,-2.5e-300]}})");
  EXPECT_EQ(write_json(doc), doc.dump());
}

TEST(JsonWriter, NumbersTakeTheirShortestForm) {
  const std::pair<double, const char*> cases[] = {
      {0.10461728, "0.10461728"},  // nlohmann's own writer gives 0.10461728000000001
      {0.1 + 0.2, "0.30000000000000004"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(write_json(Json(value)), text) << text;
}

// A 32-bit level reaches the page as the float's own shortest text, which
// reads back as the same float.
TEST(JsonWriter, FloatsArriveInTheirShortestForm) {
  const std::pair<float, const char*> cases[] = {
      {0.10461728f, "0.10461728"}, {7.038531e-26f, "7.038531e-26"}, {-7.038531e-26f, "-7.038531e-26"},
      {0.4f, "0.4"},  {1.0f, "1.0"}, {0.0f, "0.0"}, {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
  };
  for (const auto& [value, text] : cases) {
    const std::string written = write_json(Json(pelmoran::f32_json(value)));
    EXPECT_EQ(written, text);
    EXPECT_EQ(std::strtof(written.c_str(), nullptr), value) << text;
  }
}

TEST(JsonWriter, TextThatIsNotUtf8GetsReplacementCharacters) {
  const std::pair<std::string, const char*> cases[] = {
      {"a\xff" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xe2\x82", "\"\xEF\xBF\xBD\""},          // a cut sequence is one character
      {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"\xc0\xaf", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong
  };
  for (const auto& [raw, text] : cases) {
    EXPECT_EQ(write_json(Json(raw)), text);
    EXPECT_EQ(write_json(Json{{raw, 1}}), std::string("{") + text + ":1}");
  }
}
