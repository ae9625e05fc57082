/*
 * Controls the speaker and the microphone. set_volume and set_mute merge into AUDIO_REQUEST under
 * its lock and wake the worker that init_audio_worker starts; the worker takes the whole pending
 * request and applies it through a cached render endpoint. Microphone calls and readings obtain a
 * fresh endpoint on each call. toggle_mic reads the microphone's state, then writes its opposite
 * under a static mutex.
 */
#include "controls/audio.h"

#include <algorithm>

#include "base/f32.h"
#include "host/panic.h"
#include "platform/platform.h"

namespace pelmoran {

AudioRequestSlot AUDIO_REQUEST;

namespace {

using platform::AudioFlow;

void audio_worker(host::App& app) { AudioWorker(app.platform().audio, app.platform().clock).run(); }

float clamp_level(float level) { return std::clamp(level, 0.0f, 1.0f); }

}  // namespace

void init_audio_worker(host::App& app) {
  // Marked started only once the thread runs: a start that fails (and
  // throws) leaves the next request to try again.
  std::lock_guard lock(AUDIO_REQUEST.lock);
  // The check and the start share the lock, so two first requests start one worker.
  if (AUDIO_REQUEST.worker_started) return;
  app.spawn_thread([&app] { audio_worker(app); });
  AUDIO_REQUEST.worker_started = true;
}

// ---- the worker -------------------------------------------------------------

bool AudioWorker::attempt(const AudioRequest& request) {
  const auto now = clock_.now();
  // A cached endpoint is renewed once older than kEndpointLife: obtained at 0 s, it is replaced
  // for a request at 3.5 s.
  if (!endpoint_ || now - obtained_ > kEndpointLife) {
    endpoint_.reset();
    auto fresh = audio_.endpoint(AudioFlow::render);
    // Returning true keeps apply from a second attempt.
    if (!fresh) return true;  // no endpoint: the request is dropped, not retried
    endpoint_ = std::move(*fresh);
    obtained_ = clock_.now();
  }
  bool ok = true;
  if (request.volume) {
    ok = endpoint_->set_level(*request.volume).ok();
    // A positive volume also unmutes; a volume of 0 leaves the mute as it was.
    if (ok && *request.volume > 0) ok = endpoint_->set_mute(false).ok();
  }
  // An explicit mute comes after the volume, so {0.5, mute true} ends muted.
  if (ok && request.mute) ok = endpoint_->set_mute(*request.mute).ok();
  // Dropping the endpoint makes apply's second attempt obtain a fresh one.
  if (!ok) endpoint_.reset();
  return ok;
}

void AudioWorker::apply(const AudioRequest& request) {
  if (attempt(request)) return;
  (void)attempt(request);
}

void AudioWorker::step() {
  AudioRequest taken;
  {
    std::unique_lock lock(AUDIO_REQUEST.lock);
    // The predicate covers spurious wakeups and a notify sent before the worker reached the wait.
    AUDIO_REQUEST.wake.wait(lock, [] { return AUDIO_REQUEST.request.volume || AUDIO_REQUEST.request.mute; });
    // The slot is left empty; requests arriving while this one is applied merge into the next.
    taken = std::exchange(AUDIO_REQUEST.request, AudioRequest{});
  }
  apply(taken);
}

void AudioWorker::run() {
  for (;;) host::run_guarded([this] { step(); });
}

// ---- the microphone -----------------------------------------------------------

host::Result<bool> mic_mute_state(platform::Audio& audio) {
  auto endpoint = audio.endpoint(AudioFlow::capture);
  if (!endpoint) return host::fail(endpoint.error());
  return (*endpoint)->muted();
}

host::Status mic_set_mute(platform::Audio& audio, bool muted) {
  auto endpoint = audio.endpoint(AudioFlow::capture);
  if (!endpoint) return host::fail(endpoint.error());
  return (*endpoint)->set_mute(muted);
}

void toggle_mic(host::App& app) {
  // Presses run as tasks, maybe at once: each flips what the one before set.
  static std::mutex one_at_a_time;
  std::lock_guard lock(one_at_a_time);
  auto& audio = app.platform().audio;
  auto muted = mic_mute_state(audio);
  if (!muted) return;
  (void)mic_set_mute(audio, !*muted);
  app.emit("quab://mic", host::Json(!*muted));
}

// ---- commands ---------------------------------------------------------------------

namespace {

Answer get_volume(CommandContext& ctx) {
  auto endpoint = ctx.app->platform().audio.endpoint(AudioFlow::render);
  if (!endpoint) return host::fail(endpoint.error());
  auto level = (*endpoint)->level();
  if (!level) return host::fail(level.error());
  auto muted = (*endpoint)->muted();
  if (!muted) return host::fail(muted.error());
  host::Json answer = host::Json::object();
  answer["level"] = f32_json(*level);
  answer["muted"] = *muted;
  return answer;
}

Answer set_volume(CommandContext& ctx, float level) {
  init_audio_worker(*ctx.app);
  {
    std::lock_guard lock(AUDIO_REQUEST.lock);
    // Clamped: 1.4 becomes 1.0 and -0.2 becomes 0.0.
    AUDIO_REQUEST.request.volume = clamp_level(level);
    // A positive level drops a pending mute, which would otherwise be applied after the worker's
    // unmute; the unclamped level is tested, so -0.2 keeps it.
    if (level > 0) AUDIO_REQUEST.request.mute.reset();
  }
  AUDIO_REQUEST.wake.notify_one();
  // Answers before the worker applies anything; failures are never reported back.
  return host::Json();
}

Answer set_mute(CommandContext& ctx, bool muted) {
  init_audio_worker(*ctx.app);
  {
    std::lock_guard lock(AUDIO_REQUEST.lock);
    AUDIO_REQUEST.request.mute = muted;
  }
  AUDIO_REQUEST.wake.notify_one();
  return host::Json();
}

Answer get_mic_mute(CommandContext& ctx) {
  auto muted = mic_mute_state(ctx.app->platform().audio);
  if (!muted) return host::fail(muted.error());
  return host::Json(*muted);
}

Answer set_mic_mute(CommandContext& ctx, bool muted) {
  // Unlike the speaker, the microphone is set at once and a failure is returned.
  auto done = mic_set_mute(ctx.app->platform().audio, muted);
  if (!done) return host::fail(done.error());
  return host::Json();
}

}  // namespace

std::vector<CommandSpec> audio_commands() {
  return {
      command("get_volume", Mode::task, get_volume),
      command("set_volume", Mode::task, set_volume, arg<float>("level")),
      command("set_mute", Mode::task, set_mute, arg<bool>("muted")),
      command("get_mic_mute", Mode::task, get_mic_mute),
      command("set_mic_mute", Mode::task, set_mic_mute, arg<bool>("muted")),
  };
}

}  // namespace pelmoran
