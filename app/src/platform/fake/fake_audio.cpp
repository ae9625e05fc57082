/*
 * Implements the in-memory sound system behind the test's controls: each call takes the shared
 * `lock`, consults the injected failures, then reads or changes the public state. An endpoint
 * object keeps the generation its flow had when it was obtained, so invalidate() or removing the
 * speaker or microphone makes later calls on it fail with kInvalidated. Session objects refer to
 * session_list by position and read it live on every call; their failures come from the unreadable
 * and fixed flags, not from fail(). Setters record their call in `calls` before any failure check,
 * so refused attempts are recorded too.
 */
#include "platform/fake/fake_audio.h"

#include "base/f32.h"

namespace platform::fake {

// A count of zero means the failure is used up, a positive count is spent one call at a time, and
// a negative one is never spent. With fail("outputs", "x", 2) the first two calls fail with "x"
// and the third succeeds.
std::optional<std::string> FakeAudio::failure(const std::string& op) {
  auto it = failures_.find(op);
  if (it == failures_.end() || it->second.times == 0) return std::nullopt;
  if (it->second.times > 0) --it->second.times;
  return it->second.text;
}

class FakeAudio::FakeEndpoint final : public EndpointVolume {
 public:
  FakeEndpoint(FakeAudio& audio, AudioFlow flow, int generation) : audio_(audio), flow_(flow), generation_(generation) {}

  host::Result<float> level() override {
    std::lock_guard guard(audio_.lock);
    if (auto e = check("level")) return host::fail(*e);
    return audio_.endpoint_of(flow_)->level;
  }
  host::Result<bool> muted() override {
    std::lock_guard guard(audio_.lock);
    if (auto e = check("muted")) return host::fail(*e);
    return audio_.endpoint_of(flow_)->muted;
  }
  host::Status set_level(float level) override {
    std::lock_guard guard(audio_.lock);
    audio_.calls.push_back(std::string(name_of(flow_)) + " set_level " + pelmoran::f32_text(level));
    if (auto e = check("set_level")) return host::fail(*e);
    audio_.endpoint_of(flow_)->level = level;
    return {};
  }
  host::Status set_mute(bool muted) override {
    std::lock_guard guard(audio_.lock);
    audio_.calls.push_back(std::string(name_of(flow_)) + " set_mute " + (muted ? "true" : "false"));
    if (auto e = check("set_mute")) return host::fail(*e);
    audio_.endpoint_of(flow_)->muted = muted;
    return {};
  }

 private:
  // The error of a call on this endpoint, if it fails (lock held).
  std::optional<std::string> check(const std::string& op) {
    // The generation check comes first, so an invalidated endpoint reports kInvalidated even when
    // a failure is set for the operation; the failure key is the operation and the flow, as "level
    // render".
    if (generation_ != audio_.generation_[index(flow_)] || !audio_.endpoint_of(flow_)) return kInvalidated;
    return audio_.failure(op + " " + name_of(flow_));
  }

  FakeAudio& audio_;
  AudioFlow flow_;
  int generation_;
};

host::Result<std::unique_ptr<EndpointVolume>> FakeAudio::endpoint(AudioFlow flow) {
  std::lock_guard guard(lock);
  // Counted before any check, so failed acquisitions are counted as well.
  ++acquired[index(flow)];
  // An injected failure wins over the missing-endpoint error below.
  if (auto e = failure(std::string("endpoint ") + name_of(flow))) return host::fail(*e);
  if (!endpoint_of(flow)) return host::fail(kNotFound);
  return std::unique_ptr<EndpointVolume>(std::make_unique<FakeEndpoint>(*this, flow, generation_[index(flow)]));
}

host::Result<std::string> FakeAudio::default_output() {
  std::lock_guard guard(lock);
  if (auto e = failure("default_output")) return host::fail(*e);
  if (!default_id) return host::fail(kNotFound);
  return *default_id;
}

host::Result<std::vector<OutputDevice>> FakeAudio::outputs() {
  std::lock_guard guard(lock);
  if (auto e = failure("outputs")) return host::fail(*e);
  std::vector<OutputDevice> out;
  for (const auto& d : devices) out.push_back({d.id, d.name});
  return out;
}

host::Status FakeAudio::set_default_output(const std::string& id, AudioRole role) {
  std::lock_guard guard(lock);
  static const char* const roles[] = {"console", "multimedia", "communications"};
  // Indexed by the enum's value, which follows the order console, multimedia, communications.
  const std::string role_name = roles[static_cast<int>(role)];
  calls.push_back("set_default_output " + id + " " + role_name);
  if (auto e = failure("set_default_output " + role_name)) return host::fail(*e);
  bool known = false;
  // Only ids listed in `devices` can become a default; any other id leaves defaults_set unchanged.
  for (const auto& d : devices) known = known || d.id == id;
  if (!known) return host::fail(kNotFound);
  defaults_set[role] = id;
  return {};
}

class FakeAudio::FakeSession final : public AudioSession {
 public:
  FakeSession(FakeAudio& audio, size_t index) : audio_(audio), index_(index) {}

  template <class F>
  auto with(F f) {
    std::lock_guard guard(audio_.lock);
    // at() throws std::out_of_range when session_list has shrunk below this session's index since
    // sessions() handed it out.
    return f(audio_.session_list.at(index_));
  }


  std::optional<SessionState> state() override { return with([](Session& s) { return s.state; }); }
  std::optional<uint32_t> process_id() override { return with([](Session& s) { return s.pid; }); }
  SessionOwner owner() override { return with([](Session& s) { return s.owner; }); }
  host::Result<float> level() override {
    return with([](Session& s) -> host::Result<float> {
      if (s.unreadable) return host::fail("level unreadable");
      return s.level;
    });
  }
  host::Result<bool> muted() override {
    return with([](Session& s) -> host::Result<bool> {
      if (s.unreadable) return host::fail("mute unreadable");
      return s.muted;
    });
  }
  host::Status set_level(float level) override {
    return with([&](Session& s) -> host::Status {
      audio_.calls.push_back("session " + std::to_string(index_) + " set_level " + pelmoran::f32_text(level));
      if (s.fixed) return host::fail("fixed");
      s.level = level;
      return {};
    });
  }
  host::Status set_mute(bool muted) override {
    return with([&](Session& s) -> host::Status {
      audio_.calls.push_back("session " + std::to_string(index_) + " set_mute " + (muted ? "true" : "false"));
      if (s.fixed) return host::fail("fixed");
      s.muted = muted;
      return {};
    });
  }


 private:
  FakeAudio& audio_;
  size_t index_;
};

host::Result<std::vector<std::unique_ptr<AudioSession>>> FakeAudio::sessions() {
  std::lock_guard guard(lock);
  if (auto e = failure("sessions")) return host::fail(*e);
  // Sessions belong to the default output, so without a speaker the call fails with kNotFound.
  if (!speaker) return host::fail(kNotFound);
  std::vector<std::unique_ptr<AudioSession>> out;
  // One object per entry present now; entries appended later are not reached by the objects
  // already handed out.
  for (size_t i = 0; i < session_list.size(); ++i) out.push_back(std::make_unique<FakeSession>(*this, i));
  return out;
}

}  // namespace platform::fake
