// 32-bit floats as the pages get them: the shortest text reads back as the
// same float, and an answer carries that same number.
#include <cmath>
#include <cstring>

#include "base/f32.h"
#include "fuzz.h"
#include "host/json_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  float value;
  std::memcpy(&value, data, 4);
  const std::string text = pelmoran::f32_text(value);
  const std::string json = host::write_json(host::Json(pelmoran::f32_json(value)));
  if (!std::isfinite(value)) {
    FUZZ_CHECK(json == "null");
    return 0;
  }
  const float back = std::strtof(text.c_str(), nullptr);
  FUZZ_CHECK(std::memcmp(&back, &value, 4) == 0);
  // The same decimal number in both texts, only laid out differently.
  FUZZ_CHECK(std::strtod(json.c_str(), nullptr) == std::strtod(text.c_str(), nullptr));
  FUZZ_CHECK(std::strtof(json.c_str(), nullptr) == value);
  return 0;
}
