// clip.json: what is read writes back to a text that reads the same records.
#include "clip/history.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto saved = pelmoran::parse_saved_clips(text_of(data, size));
  if (!saved) return 0;
  const std::string written = pelmoran::clip_json(*saved);
  const auto again = pelmoran::parse_saved_clips(written);
  FUZZ_CHECK(again && again->size() == saved->size());
  for (size_t i = 0; i < saved->size(); ++i) {
    FUZZ_CHECK((*again)[i].text == (*saved)[i].text && (*again)[i].time == (*saved)[i].time);
  }
  FUZZ_CHECK(pelmoran::clip_json(*again) == written);
  return 0;
}
