#pragma once
// The sound system as the program sees it: the default speaker and
// microphone (volume and mute), the output devices with the default one, and
// the sessions of the applications playing on the default output.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/result.h"

namespace platform {

enum class AudioFlow { render, capture };  // the speaker, the microphone

// The roles a device can be the default for, in the order the program sets them.
enum class AudioRole { console, multimedia, communications };

// The volume control of one endpoint, as obtained at one moment: it keeps
// talking to that device even when the default changes afterwards.
class EndpointVolume {
 public:
  virtual ~EndpointVolume() = default;
  virtual host::Result<float> level() = 0;  // 0..1, kept while muted
  virtual host::Result<bool> muted() = 0;
  virtual host::Status set_level(float level) = 0;
  virtual host::Status set_mute(bool muted) = 0;
};

struct OutputDevice {
  std::string id;
  std::optional<std::string> name;  // none: it could not be read
};

enum class SessionState { inactive, active, expired };

// Who plays in a session, for its display name: the process's image (a path
// or a file name) and a name the application gave itself. Either may be none.
struct SessionOwner {
  std::optional<std::string> image;
  std::optional<std::string> app_name;
};

// One application's audio session on the default output.
class AudioSession {
 public:
  virtual ~AudioSession() = default;
  virtual std::optional<SessionState> state() = 0;  // none: it could not be read
  virtual std::optional<uint32_t> process_id() = 0;  // none: it could not be read
  virtual SessionOwner owner() = 0;
  virtual host::Result<float> level() = 0;
  virtual host::Result<bool> muted() = 0;
  virtual host::Status set_level(float level) = 0;
  virtual host::Status set_mute(bool muted) = 0;
};

// Every call may fail with the system's description of the failure.
class Audio {
 public:
  virtual ~Audio() = default;
  // The default endpoint of the flow.
  virtual host::Result<std::unique_ptr<EndpointVolume>> endpoint(AudioFlow flow) = 0;
  // The id of the default output device.
  virtual host::Result<std::string> default_output() = 0;
  // The active output devices, in the system's order.
  virtual host::Result<std::vector<OutputDevice>> outputs() = 0;
  // Makes the device the default output for the role.
  virtual host::Status set_default_output(const std::string& id, AudioRole role) = 0;
  // The sessions of the default output device that could be opened, in the system's order.
  virtual host::Result<std::vector<std::unique_ptr<AudioSession>>> sessions() = 0;
};

}  // namespace platform
