/*
 * Records the default microphone on a thread of its own. The device's callback feeds blocks to
 * SampleCollector, which under its mutex converts each sample format to float, mixes interleaved
 * frames to mono and publishes a level through MIC_LEVEL, a float stored as the bits of an atomic
 * uint32 so the UI reads it without locking. capture_audio_thread opens the device, sends exactly
 * one ReadyReport, waits for Stop or the 180 s cap, and must tear the stream down before taking
 * the samples, since the callback holds a reference to the collector on its stack.
 */
#include "voice/capture.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "i18n/texts.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace pelmoran {

std::atomic<uint32_t> MIC_LEVEL{0};

// bit_cast in both directions returns the exact float that was stored.
float mic_level() { return std::bit_cast<float>(MIC_LEVEL.load()); }
void set_mic_level(float level) { MIC_LEVEL.store(std::bit_cast<uint32_t>(level)); }

using platform::SampleFormat;

SampleCollector::SampleCollector(uint16_t channels, SampleFormat format, size_t reserve)
    : channels_(std::max<uint16_t>(1, channels)), format_(format) {
  samples_.reserve(reserve);
}

template <class T, class Convert>
void SampleCollector::mix(const T* data, size_t count, Convert convert) {
  float total = 0.0f, squares = 0.0f;
  size_t frames = 0;
  uint16_t in_frame = 0;
  for (size_t i = 0; i < count; ++i) {
    total += convert(data[i]);
    // A frame ends after one value per channel; values of a frame left unfinished at a block's end
    // are not carried into the next block.
    if (++in_frame < channels_) continue;
    const float mono = total / static_cast<float>(channels_);
    samples_.push_back(mono);
    squares += mono * mono;
    ++frames;
    total = 0.0f;
    in_frame = 0;
  }
  if (frames == 0) return;
  // Example: an RMS of 0.1 shows as 0.4; anything at 0.25 or above shows as 1; a NaN level shows
  // as full.
  const float level = std::min(1.0f, 4.0f * std::sqrt(squares / static_cast<float>(frames)));
  set_mic_level(std::isnan(level) ? 1.0f : level);
}

void SampleCollector::on_input_samples(const platform::SampleBlock& block) {
  std::lock_guard guard(lock_);
  switch (format_) {
    case SampleFormat::f32:
      mix(static_cast<const float*>(block.data), block.count, [](float x) { return x; });
      break;
    case SampleFormat::i16:
      mix(static_cast<const int16_t*>(block.data), block.count,
          [](int16_t x) { return static_cast<float>(x) / 32768.0f; });
      break;
    case SampleFormat::i32:
      mix(static_cast<const int32_t*>(block.data), block.count,
          [](int32_t x) { return static_cast<float>(x) / 2147483648.0f; });
      break;
    case SampleFormat::u16:
      mix(static_cast<const uint16_t*>(block.data), block.count,
          [](uint16_t x) { return (static_cast<float>(x) - 32768.0f) / 32768.0f; });
      break;
    // Other formats add nothing; capture_audio_thread already rejects them before a stream exists.
    default:
      break;
  }
}

std::vector<float> SampleCollector::take() {
  std::lock_guard guard(lock_);
  // Leaves the collector empty for any later blocks.
  return std::exchange(samples_, {});
}

namespace {

bool supported(SampleFormat format) {
  return format == SampleFormat::f32 || format == SampleFormat::i16 || format == SampleFormat::i32 ||
         format == SampleFormat::u16;
}

}  // namespace

std::optional<Captured> capture_audio_thread(platform::Platform& platform, StopReceiver stop, ReadySender ready) {
  // Every failure path goes through here, so the single report carries the reason.
  auto fail = [&](std::string text) -> std::optional<Captured> {
    ready.send(ReadyReport{std::move(text)});
    return std::nullopt;
  };

  auto device = platform.microphone.default_input();
  if (!device) return fail(tr("err.nomic"));
  auto config = device->default_config();
  if (!config) return fail(config.error());
  const uint16_t channels = std::max<uint16_t>(1, config->channels);
  const uint32_t rate = config->rate;
  if (!supported(config->format)) {
    return fail(std::string("Desteklenmeyen ses formatı: ") + platform::sample_format_name(config->format));
  }

  // Room for 30 s, so ordinary dictations never grow it inside the callback;
  // longer ones do.
  SampleCollector collector(channels, config->format,
                            static_cast<size_t>(rate) * static_cast<size_t>(kReservedRecording.count()));
  platform::CaptureConfig asked{channels, rate, config->format};
  auto stream = device->build_stream(
      asked, [&collector](const platform::SampleBlock& block) { collector.on_input_samples(block); },
      // Runs on the audio system's thread: no file I/O there.
      [](const std::string& description) { std::fprintf(stderr, "mic stream error: %s\n", description.c_str()); });
  if (!stream) return fail(stream.error());
  // A stream that will not start fails the same way as one that could not be built.
  if (!(*stream)->start()) return fail("the device associated with the stream is no longer available");
  ready.send(ReadyReport{});
  // Dropping the sender after the single success report closes that mailbox.
  ready.drop();

  (void)stop.wait_until(platform.clock, platform.clock.now() + kRecordingCap);

  // Resetting first means no callback can append after take() empties the collector.
  stream->reset();
  set_mic_level(0.0f);
  // The samples stay at the device's rate; the rate travels with them for later resampling.
  return Captured{collector.take(), rate};
}

}  // namespace pelmoran
