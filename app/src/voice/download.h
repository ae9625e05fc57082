#pragma once
// The speech model: fetched by the system's curl into a partial file beside
// it, with progress every 600 ms, and accepted only with its known size and
// SHA-256.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace host {
class App;
}
namespace platform {
class FileSystem;
struct Platform;
}

namespace pelmoran {

// Set while a download runs; a toggle that finds the model missing meanwhile does nothing.
extern std::atomic<bool> DOWNLOADING;

struct ModelSource {
  std::string url;
  uint64_t size = 0;
  std::string sha256;  // lower-case hexadecimal
};

// The model the program ships for (build settings).
const ModelSource& model_source();

inline constexpr const char* kModelFile = "ggml-small-q5_1.bin";

// The model is there with its known size.
bool model_ready(platform::FileSystem& files, const std::filesystem::path& model, const ModelSource& source);

struct VoiceEvent;
using VoiceEmitter = std::function<void(const VoiceEvent&)>;

// Downloads the model into `model`, emitting "dl" and then "ready" or "error".
void download_model(host::App& app, const std::filesystem::path& models_dir, const std::filesystem::path& model,
                    const ModelSource& source);
void download_model(platform::Platform& platform, const VoiceEmitter& emit, const std::filesystem::path& models_dir,
                    const std::filesystem::path& model, const ModelSource& source);

}  // namespace pelmoran
