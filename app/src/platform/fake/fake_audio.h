#pragma once
// A sound system in memory: a speaker and a microphone, output devices and
// application sessions. Every change is recorded, every call can be made to
// fail (for good or a number of times), and endpoint acquisitions are counted.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace platform::fake {

class FakeAudio final : public Audio {
 public:
  struct Endpoint {
    float level = 0.5f;
    bool muted = false;
  };
  struct Device {
    std::string id;
    std::optional<std::string> name;
  };
  struct Session {
    std::optional<SessionState> state = SessionState::active;
    std::optional<uint32_t> pid;
    SessionOwner owner;
    float level = 1.0f;
    bool muted = false;
    bool unreadable = false;  // level and mute cannot be read
    bool fixed = false;       // level and mute cannot be set
  };

  static constexpr const char* kNotFound = "Element not found. (0x80070490)";
  static constexpr const char* kInvalidated = "0x88890004";

  // ---- the test's controls (take `lock` when threads run) ----
  std::mutex lock;
  std::optional<Endpoint> speaker = Endpoint{};
  std::optional<Endpoint> microphone = Endpoint{};
  std::vector<Device> devices;
  std::optional<std::string> default_id;              // none: the lookup fails
  std::map<AudioRole, std::string> defaults_set;       // what set_default_output changed
  std::vector<Session> session_list;
  std::vector<std::string> calls;                      // "render set_level 0.4", "set_default_output id console", ...
  int acquired[2] = {0, 0};                            // endpoints obtained, by flow

  // Makes an operation fail with `text`, `times` times (for good when negative).
  // Operations: "endpoint render|capture", "level render|capture", "muted ...",
  // "set_level ...", "set_mute ...", "default_output", "outputs",
  // "set_default_output console|multimedia|communications", "sessions".
  void fail(const std::string& op, std::string text, int times = -1) {
    std::lock_guard guard(lock);
    failures_[op] = {std::move(text), times};
  }
  // Endpoints obtained so far stop working, as when their device goes away.
  void invalidate(AudioFlow flow) {
    std::lock_guard guard(lock);
    ++generation_[index(flow)];
  }
  std::vector<std::string> calls_so_far() {
    std::lock_guard guard(lock);
    return calls;
  }

  // ---- Audio ----
  host::Result<std::unique_ptr<EndpointVolume>> endpoint(AudioFlow flow) override;
  host::Result<std::string> default_output() override;
  host::Result<std::vector<OutputDevice>> outputs() override;
  host::Status set_default_output(const std::string& id, AudioRole role) override;
  host::Result<std::vector<std::unique_ptr<AudioSession>>> sessions() override;

  static const char* name_of(AudioFlow flow) { return flow == AudioFlow::render ? "render" : "capture"; }
  static size_t index(AudioFlow flow) { return flow == AudioFlow::render ? 0 : 1; }

 private:
  class FakeEndpoint;
  class FakeSession;
  struct Failure {
    std::string text;
    int times;
  };
  // The failure due for `op` now, if any (lock held).
  std::optional<std::string> failure(const std::string& op);
  std::optional<Endpoint>& endpoint_of(AudioFlow flow) { return flow == AudioFlow::render ? speaker : microphone; }

  std::map<std::string, Failure> failures_;
  int generation_[2] = {0, 0};
};

}  // namespace platform::fake
