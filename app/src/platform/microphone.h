#pragma once
// Recording from the system's default input device: its own configuration,
// and a stream that hands over blocks of interleaved samples as they come.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/result.h"

namespace platform {

enum class SampleFormat { i8, i16, i32, i64, u8, u16, u32, u64, f32, f64 };

// "I8", "I16", ..., "F64".
const char* sample_format_name(SampleFormat format);

struct CaptureConfig {
  uint16_t channels = 0;
  uint32_t rate = 0;  // Hz
  SampleFormat format = SampleFormat::f32;
};

// One block of interleaved samples in the stream's format: `count` samples
// (not frames) starting at `data`, valid only during the call.
struct SampleBlock {
  const void* data = nullptr;
  size_t count = 0;
};

using BlockCallback = std::function<void(const SampleBlock&)>;
using StreamErrorCallback = std::function<void(const std::string& description)>;

// A built input stream. Destroying it stops and releases it: no callback runs
// once the destructor has returned.
class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  // Starts delivering blocks, on a thread of the audio system.
  virtual host::Status start() = 0;
};

// Failures carry the texts the dictation shows the user:
//   "The requested device is no longer available. For example, it has been unplugged."
//   "The requested stream type is not supported by the device."
//   "The requested stream configuration is not supported by the device."
//   "A backend-specific error has occurred: " and the system's description.
class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;
  virtual host::Result<CaptureConfig> default_config() = 0;
  // Builds (does not start) a stream with this configuration; `on_error`
  // hears failures of the running stream.
  virtual host::Result<std::unique_ptr<CaptureStream>> build_stream(const CaptureConfig& config,
                                                                    BlockCallback on_block,
                                                                    StreamErrorCallback on_error) = 0;
};

class Microphone {
 public:
  virtual ~Microphone() = default;
  // The default input device (the console role's capture endpoint); null when
  // there is none or it cannot be looked up.
  virtual std::unique_ptr<CaptureDevice> default_input() = 0;
};

// The default input of the system the program was built for.
Microphone& system_microphone();

inline const char* sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::i8: return "I8";
    case SampleFormat::i16: return "I16";
    case SampleFormat::i32: return "I32";
    case SampleFormat::i64: return "I64";
    case SampleFormat::u8: return "U8";
    case SampleFormat::u16: return "U16";
    case SampleFormat::u32: return "U32";
    case SampleFormat::u64: return "U64";
    case SampleFormat::f32: return "F32";
    case SampleFormat::f64: return "F64";
  }
  return "?";
}

}  // namespace platform
