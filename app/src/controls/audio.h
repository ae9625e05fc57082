#pragma once
// The speaker and the microphone of the default endpoints. Speaker changes
// go through AUDIO_REQUEST to the audio worker, so the commands never wait
// for the sound system; readings and microphone changes are made at once.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/app.h"
#include "core/command.h"
#include "platform/audio.h"
#include "platform/clock.h"

namespace pelmoran {

// The pending speaker request: the latest volume and the latest mute win.
struct AudioRequest {
  std::optional<float> volume;  // within 0..1
  std::optional<bool> mute;
};

struct AudioRequestSlot {
  std::mutex lock;
  std::condition_variable wake;
  AudioRequest request;
  bool worker_started = false;
};
extern AudioRequestSlot AUDIO_REQUEST;

// Starts the audio worker on the first speaker request of the process.
void init_audio_worker(host::App& app);

host::Result<bool> mic_mute_state(platform::Audio& audio);
host::Status mic_set_mute(platform::Audio& audio, bool muted);

// Ctrl+Alt+M: flips the microphone's mute and tells the pages
// ("quab://mic"); nothing happens when the state cannot be read.
void toggle_mic(host::App& app);

// Applies speaker requests to the default output endpoint, whose volume
// control it keeps for up to 3 seconds after obtaining it.
class AudioWorker {
 public:
  static constexpr std::chrono::milliseconds kEndpointLife{3000};

  AudioWorker(platform::Audio& audio, platform::Clock& clock) : audio_(audio), clock_(clock) {}
  // Two attempts, the second with a fresh endpoint; an endpoint that cannot
  // be obtained drops the request. Nothing is reported.
  void apply(const AudioRequest& request);
  // Waits for a request, takes it and applies it.
  void step();
  [[noreturn]] void run();

 private:
  bool attempt(const AudioRequest& request);

  platform::Audio& audio_;
  platform::Clock& clock_;
  std::unique_ptr<platform::EndpointVolume> endpoint_;
  std::chrono::steady_clock::time_point obtained_;
};

std::vector<CommandSpec> audio_commands();

}  // namespace pelmoran
