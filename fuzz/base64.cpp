// Base64 and data URLs: what decodes encodes back to the same text, what is
// encoded decodes back to the same bytes.
#include <vector>

#include "base/base64.h"
#include "fuzz.h"
#include "shot/shot_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = text_of(data, size);
  if (auto bytes = pelmoran::base64_decode(text)) FUZZ_CHECK(pelmoran::base64_encode(*bytes) == text);
  const std::vector<uint8_t> raw(data, data + size);
  FUZZ_CHECK(pelmoran::base64_decode(pelmoran::base64_encode(raw)) == raw);
  const std::string url = pelmoran::png_data_url(raw);
  FUZZ_CHECK(url.rfind("data:image/png;base64,", 0) == 0);
  auto back = pelmoran::decode_data_url(url);
  FUZZ_CHECK(back && *back == raw);
  auto decoded = pelmoran::decode_data_url(text);
  const size_t comma = text.find(',');
  const auto payload = pelmoran::base64_decode(comma == std::string::npos ? text : text.substr(comma + 1));
  FUZZ_CHECK(bool(decoded) == bool(payload));
  if (decoded) FUZZ_CHECK(*decoded == *payload);
  return 0;
}
