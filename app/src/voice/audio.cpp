/*
 * Readies a recording for the transcriber: resample_to_16k brings any device rate to 16 kHz with a
 * box filter and linear interpolation, wav_bytes wraps the result in a mono 16-bit PCM WAV image
 * whose header always states 16 kHz, and write_wav stores that image in one atomic write,
 * returning only an error text.
 */
#include "voice/audio.h"

#include <algorithm>
#include <cmath>

#include "platform/file_system.h"

namespace pelmoran {

std::vector<float> resample_to_16k(std::vector<float> samples, uint32_t rate) {
  if (rate == kTargetRate || rate == 0 || samples.empty()) return samples;
  const double r = static_cast<double>(rate) / kTargetRate;
  const size_t len = samples.size();
  // Window width: 48 kHz gives r = 3 and n = 3; 44.1 kHz gives r = 2.75625 and n = 2; rates below
  // 32 kHz give n = 1 and no filtering.
  const size_t n = std::max<size_t>(1, static_cast<size_t>(std::floor(r)));

  // A sample that is not a number would stay in the running sum and silence
  // the rest of the recording: it counts as silence. Sums and steps are taken
  // in double, so no mix of finite samples overflows.
  for (float& s : samples) {
    if (!std::isfinite(s)) s = 0.0f;
  }
  if (n >= 2) {
    std::vector<float> filtered(len);
    double sum = 0.0;
    for (size_t i = 0; i < len; ++i) {
      sum += samples[i];
      if (i >= n) sum -= samples[i - n];
      // The first n - 1 outputs average only the samples seen so far, so the start is not pulled
      // toward zero.
      filtered[i] = static_cast<float>(sum / static_cast<double>(std::min(i + 1, n)));
    }
    samples = std::move(filtered);
  }

  // Example: one second at 48 kHz, 48000 samples, gives 16000 outputs.
  const auto m = static_cast<size_t>(static_cast<double>(len) / r);
  std::vector<float> out(m);
  for (size_t j = 0; j < m; ++j) {
    const double p = static_cast<double>(j) * r;
    const auto i0 = static_cast<size_t>(std::floor(p));
    const double a = samples[std::min(i0, len - 1)];
    // The index is clamped, so the last output may repeat the final sample.
    const double b = samples[std::min(i0 + 1, len - 1)];
    out[j] = static_cast<float>(a + (b - a) * (p - static_cast<double>(i0)));
  }
  return out;
}

namespace {

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_u16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

std::string wav_bytes(const std::vector<float>& samples) {
  float peak = 0.0f;
  for (float s : samples) {
    if (std::isfinite(s)) peak = std::max(peak, std::fabs(s));
  }
  // Peak 0.3 gives a gain of 3; peak 0.05 would give 18 and is capped at 8; silence hits the
  // 0.0001 floor and is capped at 8 too.
  const float gain = std::min(0.9f / std::max(peak, 0.0001f), 8.0f);

  const auto data_size = static_cast<uint32_t>(2u * static_cast<uint32_t>(samples.size()));
  std::string out;
  out.reserve(44 + 2 * samples.size());
  out += "RIFF";
  // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data.
  put_u32(out, 36u + data_size);
  out += "WAVEfmt ";
  put_u32(out, 16);
  // Format 1 is PCM, one channel; then byte rate 32000, block align 2 and 16 bits.
  put_u16(out, 1);
  put_u16(out, 1);
  put_u32(out, kTargetRate);
  put_u32(out, kTargetRate * 2);
  put_u16(out, 2);
  put_u16(out, 16);
  out += "data";
  put_u32(out, data_size);
  for (float s : samples) {
    const float v = std::isfinite(s) ? std::clamp(s * gain, -1.0f, 1.0f) * 32767.0f : 0.0f;
    // The float is truncated toward zero, then its two's-complement bits are written
    // little-endian.
    put_u16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  return out;
}

std::optional<std::string> write_wav(platform::FileSystem& files, const std::filesystem::path& path,
                                     const std::vector<float>& samples) {
  auto written = files.write_atomic(path, wav_bytes(samples));
  if (!written) return written.error();
  return std::nullopt;
}

}  // namespace pelmoran
