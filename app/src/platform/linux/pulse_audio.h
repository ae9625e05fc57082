#pragma once
// Sound through PulseAudio's client library (PipeWire's pulse server speaks
// it too): the default sink and source are the speaker and the microphone,
// the sinks the output devices, and the sink inputs of the default sink the
// applications' sessions. Every call connects without starting a server and
// gives up after a few seconds, so a missing or stuck server is an error,
// never a hang.
#include "platform/audio.h"

namespace platform::linux_desktop {

class PulseAudio final : public Audio {
 public:
  host::Result<std::unique_ptr<EndpointVolume>> endpoint(AudioFlow flow) override;
  host::Result<std::string> default_output() override;
  host::Result<std::vector<OutputDevice>> outputs() override;
  host::Status set_default_output(const std::string& id, AudioRole role) override;
  host::Result<std::vector<std::unique_ptr<AudioSession>>> sessions() override;
};

}  // namespace platform::linux_desktop
