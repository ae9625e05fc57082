/*
 * Controls PulseAudio volumes from a blocking API. Each public call connects a fresh PulseClient
 * with its own pa_mainloop, which the calling thread runs until an operation finishes or five
 * seconds pass. Callbacks fill structs on the caller's stack, which stays valid because wait
 * returns only once the operation is done or cancelled. Endpoints and sessions keep a shared
 * pointer to their client and reuse its connection. An endpoint reads the device anew on each
 * call, while a session keeps the state from the listing and updates it after a successful change.
 */
#include "platform/linux/pulse_audio.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

namespace platform::linux_desktop {

namespace {

using Clock = std::chrono::steady_clock;

// How long one request may wait for the server.
constexpr std::chrono::seconds kTimeout{5};

std::string pulse_error(int code) { return pa_strerror(code); }

// One connection with its own main loop, driven by the calling thread.
class PulseClient {
 public:
  // Shared ownership lets the endpoints and sessions made from this client keep the connection
  // alive. NOAUTOSPAWN means no server is started when none is running.
  static host::Result<std::shared_ptr<PulseClient>> connect() {
    auto client = std::shared_ptr<PulseClient>(new PulseClient());
    if (!client->loop_ || !client->context_) return host::fail(pulse_error(PA_ERR_INTERNAL));
    if (pa_context_connect(client->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return host::fail(client->error());
    }
    bool ready = client->run_until([&] {
      auto state = pa_context_get_state(client->context_);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!ready) return host::fail(client->timeout_text());
    // A state that is not READY at this point is a failure, and the context's error says which.
    if (pa_context_get_state(client->context_) != PA_CONTEXT_READY) return host::fail(client->error());
    return client;
  }

  // The context is released before its loop, since it was built on the loop's API.
  ~PulseClient() {
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) pa_mainloop_free(loop_);
  }
  PulseClient(const PulseClient&) = delete;
  PulseClient& operator=(const PulseClient&) = delete;

  pa_context* context() const { return context_; }
  std::string error() const { return pulse_error(pa_context_errno(context_)); }
  static std::string timeout_text() { return pulse_error(PA_ERR_TIMEOUT); }

  // Runs the loop until the operation is done; false on a timeout or a lost connection.
  host::Status wait(pa_operation* op) {
    // A null operation means the request could not even be sent.
    if (!op) return host::fail(error());
    bool done = run_until([&] {
      return pa_operation_get_state(op) != PA_OPERATION_RUNNING || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
    });
    const bool finished = pa_operation_get_state(op) == PA_OPERATION_DONE;
    // Cancelling stops the callback from running later and writing into a caller's struct that no
    // longer exists. After a timeout, done is false; after a lost connection, done is true but
    // finished is false, so the context's error is reported.
    if (!finished) pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!done) return host::fail(timeout_text());
    if (!finished) return host::fail(error());
    return {};
  }

 private:
  // The context is built on this loop. If either creation fails the pointer stays null, and
  // connect checks for that.
  PulseClient() : loop_(pa_mainloop_new()) {
    if (!loop_) return;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Pelmoran");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "com.pelmoran.toolbox");
    context_ = pa_context_new_with_proplist(pa_mainloop_get_api(loop_), "Pelmoran", props);
    pa_proplist_free(props);
  }

  // The deadline is fixed at entry, and each turn gives prepare the time left in microseconds.
  // Five seconds is 5,000,000 µs, which fits in an int.
  bool run_until(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + kTimeout;
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      if (pa_mainloop_prepare(loop_, static_cast<int>(left)) < 0) return false;
      if (pa_mainloop_poll(loop_) < 0) return false;
      if (pa_mainloop_dispatch(loop_) < 0) return false;
    }
    return true;
  }

  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

using ClientPtr = std::shared_ptr<PulseClient>;

// A success callback's result, with the context's error when it failed.
struct Outcome {
  bool success = false;
  static void callback(pa_context*, int success, void* self) { static_cast<Outcome*>(self)->success = success != 0; }
};

// Fails on a timeout or lost connection first, and otherwise on a negative answer from the server.
host::Status finish(PulseClient& client, pa_operation* op, const Outcome& outcome) {
  auto done = client.wait(op);
  if (!done) return done;
  if (!outcome.success) return host::fail(client.error());
  return {};
}

struct ServerDefaults {
  std::string sink;
  std::string source;
};

host::Result<ServerDefaults> server_defaults(PulseClient& client) {
  ServerDefaults out;
  auto op = pa_context_get_server_info(
      client.context(),
      [](pa_context*, const pa_server_info* info, void* self) {
        auto* defaults = static_cast<ServerDefaults*>(self);
        // The info pointer is valid only during the callback, so the names are copied out.
        if (!info) return;
        if (info->default_sink_name) defaults->sink = info->default_sink_name;
        if (info->default_source_name) defaults->source = info->default_source_name;
      },
      &out);
  auto done = client.wait(op);
  if (!done) return host::fail(done.error());
  return out;
}

// The volume and mute of one sink or source, as its info reports them.
struct DeviceState {
  bool found = false;
  bool failed = false;
  uint32_t index = PA_INVALID_INDEX;
  std::string description;
  pa_cvolume volume{};
  bool muted = false;
};

template <class Info>
void take_device(const Info* info, int eol, void* self) {
  auto* out = static_cast<DeviceState*>(self);
  // A negative eol marks a failed listing.
  if (eol < 0) out->failed = true;
  // Only the first entry is kept. A lookup by name calls again at the end with null info, which
  // changes nothing here.
  if (!info || out->found) return;
  out->found = true;
  out->index = info->index;
  if (info->description) out->description = info->description;
  out->volume = info->volume;
  out->muted = info->mute != 0;
}

host::Result<DeviceState> device_state(PulseClient& client, AudioFlow flow, const std::string& name) {
  DeviceState out;
  pa_operation* op =
      flow == AudioFlow::render
          ? pa_context_get_sink_info_by_name(
                client.context(), name.c_str(),
                [](pa_context*, const pa_sink_info* i, int eol, void* self) { take_device(i, eol, self); }, &out)
          : pa_context_get_source_info_by_name(
                client.context(), name.c_str(),
                [](pa_context*, const pa_source_info* i, int eol, void* self) { take_device(i, eol, self); }, &out);
  auto done = client.wait(op);
  if (!done) return host::fail(done.error());
  // No entry at all means either a failed lookup (the context's error) or no device of that name
  // (no such entity).
  if (!out.found) return host::fail(out.failed ? client.error() : pulse_error(PA_ERR_NOENTITY));
  return out;
}

// PulseAudio's linear volume scale, where 100 % is 1.0; louder than 100 % reads as 1.0.
float level_of(const pa_cvolume& volume) {
  // The loudest channel sets the level. PA_VOLUME_NORM (65536) gives 1.0, and 98304 (150 %) would
  // give 1.5, which is capped to 1.0.
  const double level = static_cast<double>(pa_cvolume_max(&volume)) / PA_VOLUME_NORM;
  return static_cast<float>(std::min(level, 1.0));
}

// The volume scaled to `level`, keeping the balance between the channels.
pa_cvolume scaled(pa_cvolume volume, float level) {
  // pa_cvolume_scale makes the loudest channel equal the target and keeps the ratios: level 0.5
  // gives 32768, and channels (65536, 32768) become (32768, 16384). A volume with no channels
  // becomes one channel at the target.
  const auto target = static_cast<pa_volume_t>(std::lround(std::clamp(level, 0.0f, 1.0f) * PA_VOLUME_NORM));
  if (volume.channels == 0) {
    pa_cvolume_set(&volume, 1, target);
    return volume;
  }
  pa_cvolume_scale(&volume, target);
  return volume;
}

class PulseEndpoint final : public EndpointVolume {
 public:
  PulseEndpoint(ClientPtr client, AudioFlow flow, std::string name)
      : client_(std::move(client)), flow_(flow), name_(std::move(name)) {}

  // Each call reads the device again by name, so a device that has gone away gives "no such
  // entity".
  host::Result<float> level() override {
    auto state = device_state(*client_, flow_, name_);
    if (!state) return host::fail(state.error());
    return level_of(state->volume);
  }
  host::Result<bool> muted() override {
    auto state = device_state(*client_, flow_, name_);
    if (!state) return host::fail(state.error());
    return state->muted;
  }
  host::Status set_level(float level) override {
    // The current volume is read first so the new one keeps the channel balance.
    auto state = device_state(*client_, flow_, name_);
    if (!state) return host::fail(state.error());
    const pa_cvolume volume = scaled(state->volume, level);
    Outcome outcome;
    auto* c = client_->context();
    auto op = flow_ == AudioFlow::render
                  ? pa_context_set_sink_volume_by_name(c, name_.c_str(), &volume, Outcome::callback, &outcome)
                  : pa_context_set_source_volume_by_name(c, name_.c_str(), &volume, Outcome::callback, &outcome);
    return finish(*client_, op, outcome);
  }
  host::Status set_mute(bool muted) override {
    Outcome outcome;
    auto* c = client_->context();
    auto op = flow_ == AudioFlow::render
                  ? pa_context_set_sink_mute_by_name(c, name_.c_str(), muted, Outcome::callback, &outcome)
                  : pa_context_set_source_mute_by_name(c, name_.c_str(), muted, Outcome::callback, &outcome);
    return finish(*client_, op, outcome);
  }

 private:
  ClientPtr client_;
  AudioFlow flow_;
  std::string name_;
};

// A sink input as listed; its level and mute are those of the listing.
struct InputState {
  uint32_t index = PA_INVALID_INDEX;
  uint32_t sink = PA_INVALID_INDEX;
  bool corked = false;
  std::optional<uint32_t> pid;
  SessionOwner owner;
  pa_cvolume volume{};
  bool muted = false;
};

std::optional<std::string> property(const pa_proplist* props, const char* key) {
  const char* value = props ? pa_proplist_gets(props, key) : nullptr;
  // An empty value counts the same as a missing one.
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::optional<uint32_t> pid_of(const pa_proplist* props) {
  auto text = property(props, PA_PROP_APPLICATION_PROCESS_ID);
  if (!text) return std::nullopt;
  uint32_t pid = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), pid);
  // The whole text must be a number that fits: "123x" or a value above 4294967295 gives none.
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return pid;
}

class PulseSession final : public AudioSession {
 public:
  PulseSession(ClientPtr client, InputState input) : client_(std::move(client)), input_(std::move(input)) {}

  std::optional<SessionState> state() override {
    // A corked input counts as inactive. The answer is that of the listing, not read again.
    return input_.corked ? SessionState::inactive : SessionState::active;
  }
  std::optional<uint32_t> process_id() override { return input_.pid; }
  SessionOwner owner() override { return input_.owner; }
  host::Result<float> level() override { return level_of(input_.volume); }
  host::Result<bool> muted() override { return input_.muted; }
  host::Status set_level(float level) override {
    const pa_cvolume volume = scaled(input_.volume, level);
    Outcome outcome;
    auto op = pa_context_set_sink_input_volume(client_->context(), input_.index, &volume, Outcome::callback, &outcome);
    auto done = finish(*client_, op, outcome);
    // The cached volume changes only after the server accepts the change, so later reads give what
    // was actually set.
    if (done) input_.volume = volume;
    return done;
  }
  host::Status set_mute(bool muted) override {
    Outcome outcome;
    auto op = pa_context_set_sink_input_mute(client_->context(), input_.index, muted, Outcome::callback, &outcome);
    auto done = finish(*client_, op, outcome);
    if (done) input_.muted = muted;
    return done;
  }

 private:
  ClientPtr client_;
  InputState input_;
};

host::Result<std::string> default_name(PulseClient& client, AudioFlow flow) {
  auto defaults = server_defaults(client);
  if (!defaults) return host::fail(defaults.error());
  const std::string& name = flow == AudioFlow::render ? defaults->sink : defaults->source;
  // A server without a default device gives "no such entity".
  if (name.empty()) return host::fail(pulse_error(PA_ERR_NOENTITY));
  return name;
}

}  // namespace

// The endpoint keeps this connection for all its later calls.
host::Result<std::unique_ptr<EndpointVolume>> PulseAudio::endpoint(AudioFlow flow) {
  auto client = PulseClient::connect();
  if (!client) return host::fail(client.error());
  auto name = default_name(**client, flow);
  if (!name) return host::fail(name.error());
  auto state = device_state(**client, flow, *name);  // it exists now
  if (!state) return host::fail(state.error());
  return std::unique_ptr<EndpointVolume>(std::make_unique<PulseEndpoint>(*client, flow, *name));
}

host::Result<std::string> PulseAudio::default_output() {
  auto client = PulseClient::connect();
  if (!client) return host::fail(client.error());
  return default_name(**client, AudioFlow::render);
}

host::Result<std::vector<OutputDevice>> PulseAudio::outputs() {
  auto client = PulseClient::connect();
  if (!client) return host::fail(client.error());
  struct Listing {
    std::vector<OutputDevice> devices;
    bool failed = false;
  } listing;
  auto op = pa_context_get_sink_info_list(
      (*client)->context(),
      [](pa_context*, const pa_sink_info* info, int eol, void* self) {
        auto* out = static_cast<Listing*>(self);
        if (eol < 0) out->failed = true;
        if (!info) return;
        OutputDevice device;
        // A sink without a name gives an empty id. An empty description leaves the display name
        // unset.
        device.id = info->name ? info->name : "";
        if (info->description && *info->description) device.name = info->description;
        out->devices.push_back(std::move(device));
      },
      &listing);
  auto done = (*client)->wait(op);
  if (!done) return host::fail(done.error());
  if (listing.failed) return host::fail((*client)->error());
  return std::move(listing.devices);
}

// The role is ignored. The sink is looked up first, so an unknown id fails before the default is
// changed.
host::Status PulseAudio::set_default_output(const std::string& id, AudioRole) {
  // One default serves every role here.
  auto client = PulseClient::connect();
  if (!client) return host::fail(client.error());
  auto sink = device_state(**client, AudioFlow::render, id);  // an unknown id changes nothing
  if (!sink) return host::fail(sink.error());
  Outcome outcome;
  auto op = pa_context_set_default_sink((*client)->context(), id.c_str(), Outcome::callback, &outcome);
  return finish(**client, op, outcome);
}

// Lists every sink input but keeps only those playing on the current default sink, matched by sink
// index. Every session shares this one connection.
host::Result<std::vector<std::unique_ptr<AudioSession>>> PulseAudio::sessions() {
  auto client = PulseClient::connect();
  if (!client) return host::fail(client.error());
  auto name = default_name(**client, AudioFlow::render);
  if (!name) return host::fail(name.error());
  auto sink = device_state(**client, AudioFlow::render, *name);
  if (!sink) return host::fail(sink.error());

  struct Listing {
    std::vector<InputState> inputs;
    bool failed = false;
  } listing;
  auto op = pa_context_get_sink_input_info_list(
      (*client)->context(),
      [](pa_context*, const pa_sink_input_info* info, int eol, void* self) {
        auto* out = static_cast<Listing*>(self);
        if (eol < 0) out->failed = true;
        if (!info) return;
        InputState input;
        input.index = info->index;
        input.sink = info->sink;
        input.corked = info->corked != 0;
        input.pid = pid_of(info->proplist);
        input.owner.app_name = property(info->proplist, PA_PROP_APPLICATION_NAME);
        input.owner.image = property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
        input.volume = info->volume;
        input.muted = info->mute != 0;
        out->inputs.push_back(std::move(input));
      },
      &listing);
  auto done = (*client)->wait(op);
  if (!done) return host::fail(done.error());
  if (listing.failed) return host::fail((*client)->error());

  std::vector<std::unique_ptr<AudioSession>> out;
  for (auto& input : listing.inputs) {
    // Inputs on other sinks are dropped, so streams sent elsewhere are never returned.
    if (input.sink != sink->index) continue;
    out.push_back(std::make_unique<PulseSession>(*client, std::move(input)));
  }
  return out;
}

}  // namespace platform::linux_desktop
