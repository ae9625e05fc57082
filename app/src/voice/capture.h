#pragma once
// One recording of the default microphone, on a thread of its own: it opens
// the device, reports whether that worked, collects mono samples while
// publishing the level, and returns them when told to stop (or after 180 s).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/microphone.h"
#include "voice/mailbox.h"

namespace platform {
struct Platform;
}

namespace pelmoran {

// The level of the latest captured block: 4 × its RMS, capped at 1, as the
// bits of a 32-bit float; 0 after every recording.
extern std::atomic<uint32_t> MIC_LEVEL;
float mic_level();
void set_mic_level(float level);

// Success, or the text that tells why the microphone did not open.
struct ReadyReport {
  std::optional<std::string> error;
};

struct Stop {};
using StopSender = Mailbox<Stop>::Sender;
using StopReceiver = Mailbox<Stop>::Receiver;
using ReadySender = Mailbox<ReadyReport>::Sender;
using ReadyReceiver = Mailbox<ReadyReport>::Receiver;

struct Captured {
  std::vector<float> samples;  // mono
  uint32_t rate = 0;
};

inline constexpr std::chrono::seconds kRecordingCap{180};
inline constexpr std::chrono::seconds kReservedRecording{30};

// Mixes interleaved blocks down to mono samples and sets MIC_LEVEL per block.
class SampleCollector {
 public:
  SampleCollector(uint16_t channels, platform::SampleFormat format, size_t reserve);
  void on_input_samples(const platform::SampleBlock& block);
  std::vector<float> take();

 private:
  template <class T, class Convert>
  void mix(const T* data, size_t count, Convert convert);

  std::mutex lock_;
  std::vector<float> samples_;
  uint16_t channels_;
  platform::SampleFormat format_;
};

// The capture thread's body. Sends exactly one report; returns the recording
// when the device opened.
std::optional<Captured> capture_audio_thread(platform::Platform& platform, StopReceiver stop, ReadySender ready);

}  // namespace pelmoran
