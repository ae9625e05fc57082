// The recording's way to the transcriber: the mono mix and level of each
// captured block, the resampler and the WAV bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/f32.h"
#include "voice/audio.h"
#include "voice/capture.h"

namespace {

using platform::SampleFormat;

std::vector<float> ramp(size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i + 1);
  return v;
}

TEST(Resampler, FollowsTheRateTable) {
  // 48 kHz: a window of three and a step of three.
  auto in = ramp(12);
  auto out = pelmoran::resample_to_16k(in, 48000);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  for (size_t j = 1; j < out.size(); ++j) {
    EXPECT_FLOAT_EQ(out[j], (in[3 * j - 2] + in[3 * j - 1] + in[3 * j]) / 3.0f) << j;
  }

  // 44.1 kHz: a window of two, a step of 2.75625.
  EXPECT_EQ(pelmoran::resample_to_16k(ramp(1000), 44100).size(), static_cast<size_t>(1000 / 2.75625));
  auto cd = pelmoran::resample_to_16k(ramp(8), 44100);
  ASSERT_EQ(cd.size(), 2u);
  EXPECT_FLOAT_EQ(cd[0], 1.0f);
  // position 2.75625 between the filtered samples 2.5 and 3.5
  EXPECT_NEAR(cd[1], 2.5f + 0.75625f, 1e-5f);

  // 8 kHz: doubled, with midpoints; the last sample repeats.
  std::vector<float> low{0.2f, 0.4f, -0.6f};
  auto up = pelmoran::resample_to_16k(low, 8000);
  const std::vector<float> doubled{0.2f, 0.3f, 0.4f, -0.1f, -0.6f, -0.6f};
  ASSERT_EQ(up.size(), doubled.size());
  for (size_t i = 0; i < up.size(); ++i) EXPECT_FLOAT_EQ(up[i], doubled[i]) << i;

  // Unchanged: 16 kHz, no samples, and a rate of 0 (no division by it).
  EXPECT_EQ(pelmoran::resample_to_16k(low, 16000), low);
  EXPECT_TRUE(pelmoran::resample_to_16k({}, 48000).empty());
  EXPECT_EQ(pelmoran::resample_to_16k(low, 0), low);
}

// One sample that is not a number stays one silent sample: the rest of the
// recording is kept.
TEST(Resampler, ASampleThatIsNotFiniteSilencesOnlyItself) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(bad);
    std::vector<float> in(48000, 0.5f);
    in[100] = bad;
    const auto out = pelmoran::resample_to_16k(in, 48000);
    ASSERT_EQ(out.size(), 16000u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return std::isfinite(s); }));
    EXPECT_FLOAT_EQ(out.back(), 0.5f);
  }
}

int16_t sample_at(const std::string& wav, size_t index) {
  int16_t v;
  std::memcpy(&v, wav.data() + 44 + 2 * index, 2);
  return v;
}

uint32_t field(const std::string& wav, size_t offset) {
  uint32_t v;
  std::memcpy(&v, wav.data() + offset, 4);
  return v;
}

TEST(Wav, HeaderSizes) {
  const std::string wav = pelmoran::wav_bytes(std::vector<float>(16000, 0.25f));
  ASSERT_EQ(wav.size(), 32044u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(field(wav, 4), 32036u);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(field(wav, 16), 16u);
  EXPECT_EQ(field(wav, 20), 0x00010001u);  // PCM, one channel
  EXPECT_EQ(field(wav, 24), 16000u);
  EXPECT_EQ(field(wav, 28), 32000u);
  EXPECT_EQ(field(wav, 32), 0x00100002u);  // 2 bytes a frame, 16 bits
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(field(wav, 40), 32000u);
}

TEST(Wav, PeakNormalisation) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> in;
    std::vector<int16_t> out;
  } cases[] = {
      {{0.5f, -0.25f}, {29490, -14745}},  // gain 1.8
      {{0.05f, -0.05f}, {13106, -13106}},  // gain capped at 8
      {{0.0f, 0.0f}, {0, 0}},
      // Samples that are not finite count for nothing and are written as 0.
      {{inf, 0.5f, nan, -inf}, {0, 29490, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::string wav = pelmoran::wav_bytes(c.in);
    ASSERT_EQ(wav.size(), 44 + 2 * c.in.size());
    for (size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(sample_at(wav, i), c.out[i]) << c.in[0] << " #" << i;
  }
}

TEST(Capture, MixesBlocksToMonoAndSetsTheLevel) {
  {
    pelmoran::SampleCollector stereo(2, SampleFormat::i16, 0);
    const int16_t block[] = {16384, -16384, 32767, 32767, 100};  // the fifth is half a frame
    stereo.on_input_samples({block, 5});
    auto mono = stereo.take();
    ASSERT_EQ(mono.size(), 2u);
    EXPECT_EQ(mono[0], 0.0f);
    EXPECT_NEAR(mono[1], 0.999969f, 1e-6f);
    EXPECT_EQ(pelmoran::mic_level(), 1.0f);
  }
  struct Case {
    SampleFormat format;
    std::vector<uint8_t> bytes;
    size_t count;
    const char* level;
  };
  auto bytes_of = [](const auto& values) {
    std::vector<uint8_t> b(sizeof(values[0]) * values.size());
    std::memcpy(b.data(), values.data(), b.size());
    return b;
  };
  const Case cases[] = {
      {SampleFormat::u16, bytes_of(std::vector<uint16_t>(8, 32768)), 8, "0.0"},
      {SampleFormat::f32, bytes_of(std::vector<float>{0.1f, -0.1f, 0.1f, -0.1f}), 4, "0.4"},
      {SampleFormat::i32, bytes_of(std::vector<int32_t>{-1073741824, 1073741824}), 2, "1.0"},
      {SampleFormat::f32, bytes_of(std::vector<float>{std::numeric_limits<float>::quiet_NaN()}), 1, "1.0"},
  };
  for (const auto& c : cases) {
    pelmoran::set_mic_level(0.5f);
    pelmoran::SampleCollector mono(1, c.format, 0);
    mono.on_input_samples({c.bytes.data(), c.count});
    EXPECT_EQ(pelmoran::f32_text(pelmoran::mic_level()), c.level) << platform::sample_format_name(c.format);
    EXPECT_EQ(mono.take().size(), c.count);
  }
  // A block without a whole frame leaves the level alone.
  pelmoran::set_mic_level(0.25f);
  pelmoran::SampleCollector stereo(2, SampleFormat::f32, 0);
  const float half[] = {0.9f};
  stereo.on_input_samples({half, 1});
  EXPECT_EQ(pelmoran::mic_level(), 0.25f);
  EXPECT_TRUE(stereo.take().empty());
  pelmoran::set_mic_level(0.0f);
}

}  // namespace
