#pragma once
// The recording's samples on their way to the transcriber: brought to
// 16 kHz, then written as a peak-normalised 16-bit PCM WAV file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class FileSystem;
}

namespace pelmoran {

inline constexpr uint32_t kTargetRate = 16000;

// A moving average over floor(rate / 16000) samples against aliasing, then
// linear interpolation at steps of rate / 16000. 16 kHz and empty input come
// back unchanged; so does a rate of 0, which no device reports. Otherwise a
// sample that is not finite is taken as 0.
std::vector<float> resample_to_16k(std::vector<float> samples, uint32_t rate);

// The whole file: the 44-byte header of 16 kHz mono 16-bit PCM, then the
// samples scaled so that the peak reaches 0.9 (by at most 8). Samples that
// are not finite do not count for the peak and are written as 0.
std::string wav_bytes(const std::vector<float>& samples);

// Writes wav_bytes to `path` in one step; the system's description on failure.
std::optional<std::string> write_wav(platform::FileSystem& files, const std::filesystem::path& path,
                                     const std::vector<float>& samples);

}  // namespace pelmoran
