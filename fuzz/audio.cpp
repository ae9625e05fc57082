// The recording's samples: brought to 16 kHz they stay finite, as many as
// the rate says, and the WAV file holds every one of them. Input: the rate
// (4 bytes, little-endian), then 32-bit float samples.
#include <cmath>
#include <cstring>
#include <vector>

#include "fuzz.h"
#include "voice/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t rate = 0;
  std::memcpy(&rate, data, 4);
  std::vector<float> samples((size - 4) / 4);
  if (!samples.empty()) std::memcpy(samples.data(), data + 4, samples.size() * 4);
  const auto out = pelmoran::resample_to_16k(samples, rate);
  if (rate != pelmoran::kTargetRate && rate != 0 && !samples.empty()) {
    FUZZ_CHECK(out.size() == static_cast<size_t>(static_cast<double>(samples.size()) / (static_cast<double>(rate) / 16000)));
    for (float s : out) FUZZ_CHECK(std::isfinite(s));
  }
  const std::string wav = pelmoran::wav_bytes(out);
  FUZZ_CHECK(wav.size() == 44 + 2 * out.size());
  return 0;
}
