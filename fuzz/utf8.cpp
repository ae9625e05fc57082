// UTF-8 and White_Space: validation, decoding, repair, prefixes and trimming
// agree with one another.
#include <fuzzer/FuzzedDataProvider.h>

#include "base/utf8.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The count is taken before the text, so every remaining byte belongs to the text. It is used as
  // the length of the prefix in code points.
  const size_t count = in.ConsumeIntegralInRange<size_t>(0, 64);
  const std::string text = in.ConsumeRemainingBytesAsString();
  const bool valid = pelmoran::is_valid_utf8(text);
  const auto decoded = pelmoran::decode_utf8(text);
  FUZZ_CHECK(valid == decoded.has_value());
  const std::string lossy = pelmoran::utf8_lossy(text);
  FUZZ_CHECK(pelmoran::is_valid_utf8(lossy));
  if (valid) {
    // Valid text comes through repair unchanged, and re-encoding its code points gives back the
    // same bytes.
    FUZZ_CHECK(lossy == text && pelmoran::encode_utf8(*decoded) == text);
    const std::string prefix = pelmoran::utf8_prefix(text, count);
    FUZZ_CHECK(text.rfind(prefix, 0) == 0 && pelmoran::is_valid_utf8(prefix));
    // The prefix holds min(count, code points) code points. For example, a 2-code-point text with
    // count 5 keeps 2.
    FUZZ_CHECK(pelmoran::decode_utf8(prefix)->size() == std::min(count, decoded->size()));
    const std::string both = pelmoran::trim_white_space(text);
    const std::string end = pelmoran::trim_white_space_end(text);
    FUZZ_CHECK(pelmoran::is_valid_utf8(both) && pelmoran::is_valid_utf8(end));
    // The end-trimmed text starts the text, and the text trimmed at both ends lies inside it.
    FUZZ_CHECK(text.rfind(end, 0) == 0 && end.find(both) != std::string::npos);
    const auto kept = pelmoran::decode_utf8(both);
    // A non-empty trimmed text starts and ends on a code point that is not white space.
    if (!kept->empty()) FUZZ_CHECK(!pelmoran::is_white_space(kept->front()) && !pelmoran::is_white_space(kept->back()));
  }
  return 0;
}
