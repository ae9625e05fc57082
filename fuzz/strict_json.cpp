// Strict JSON (clip.json, notes.json): agrees with nlohmann's parser except
// that a field given twice at the record depth is refused.
#include "base/strict_json.h"
#include "fuzz.h"

using pelmoran::Json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = text_of(data, size);
  const Json theirs = Json::parse(text, nullptr, false);
  for (int depth : {0, 1}) {
    const auto ours = pelmoran::parse_records(text, depth);
    if (theirs.is_discarded()) FUZZ_CHECK(!ours);
    if (ours) FUZZ_CHECK(*ours == theirs);
  }
  return 0;
}
