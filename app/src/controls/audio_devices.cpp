/*
 * Commands for output devices and per-application volume. audio_outputs lists the outputs and
 * marks the default one; set_output makes a device the default for three roles. app_volumes and
 * set_app_volume walk the live sessions through for_each_session and group them by process id, so
 * one process appears once however many sessions it has.
 */
#include "controls/audio_devices.h"

#include <algorithm>
#include <optional>

#include "base/f32.h"
#include "host/app.h"
#include "log/log.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "controls/app_names.h"

namespace pelmoran {

namespace {

using platform::AudioRole;
using platform::AudioSession;
using platform::SessionState;

platform::Audio& audio_of(CommandContext& ctx) { return ctx.app->platform().audio; }

Answer audio_outputs(CommandContext& ctx) {
  auto& audio = audio_of(ctx);
  // A default that cannot be read marks no device; an empty id never matches.
  const auto default_id = audio.default_output().value_or("");
  auto devices = audio.outputs();
  if (!devices) return host::fail(devices.error());
  host::Json list = host::Json::array();
  for (const auto& device : *devices) {
    host::Json entry = host::Json::object();
    entry["id"] = device.id;
    // A device without a readable name gets a fixed fallback name.
    entry["name"] = device.name.value_or("Ses cihazı");
    entry["default"] = !default_id.empty() && device.id == default_id;
    list.push_back(std::move(entry));
  }
  return list;
}

Answer set_output(CommandContext& ctx, const std::string& id) {
  // Roles are set in order; the first failure is logged and returned, and roles already switched
  // stay switched.
  for (auto role : {AudioRole::console, AudioRole::multimedia, AudioRole::communications}) {
    auto done = audio_of(ctx).set_default_output(id, role);
    if (!done) {
      write_log("WARN", "çıkış cihazı değiştirilemedi: " + done.error());
      return host::fail(done.error());
    }
  }
  return host::Json();
}

// The sessions that are alive (active or inactive), with their process ids
// (0 when unreadable); expired and unreadable ones are left out.
template <class Visit>
host::Status for_each_session(CommandContext& ctx, Visit visit) {
  auto sessions = audio_of(ctx).sessions();
  if (!sessions) return host::fail(sessions.error());
  for (auto& session : *sessions) {
    auto state = session->state();
    // A session whose state cannot be read is skipped like an expired one.
    if (!state || *state == SessionState::expired) continue;
    // An unreadable process id becomes 0, so such sessions fall under the system sounds entry.
    visit(session->process_id().value_or(0), *session);
  }
  return {};
}

Answer app_volumes(CommandContext& ctx) {
  std::vector<AppVolume> list;
  auto done = for_each_session(ctx, [&](uint32_t pid, AudioSession& session) {
    // Only the first session of a process is listed; its level and mute stand for the whole
    // process.
    if (std::any_of(list.begin(), list.end(), [&](const AppVolume& e) { return e.pid == pid; })) return;
    AppVolume entry;
    entry.pid = pid;
    // Unreadable values show as full volume and not muted.
    entry.level = session.level().value_or(1.0f);
    entry.muted = session.muted().value_or(false);
    // Process 0 is named without asking for its owner; app_display_name names it by its id alone.
    entry.name = app_display_name(pid, pid == 0 ? platform::SessionOwner{} : session.owner());
    list.push_back(std::move(entry));
  });
  if (!done) return host::fail(done.error());
  sort_app_volumes(list);
  host::Json answer = host::Json::array();
  for (const auto& e : list) {
    host::Json entry = host::Json::object();
    entry["pid"] = e.pid;
    entry["name"] = e.name;
    entry["level"] = f32_json(e.level);
    entry["muted"] = e.muted;
    answer.push_back(std::move(entry));
  }
  return answer;
}

Answer set_app_volume(CommandContext& ctx, uint32_t pid, std::optional<float> level, std::optional<bool> muted) {
  // Every session of the process is changed, not only the one listed; an unknown pid changes
  // nothing and still succeeds.
  auto done = for_each_session(ctx, [&](uint32_t session_pid, AudioSession& session) {
    if (session_pid != pid) return;
    if (level) {
      (void)session.set_level(std::clamp(*level, 0.0f, 1.0f));
      // A positive level unmutes first, so an explicit muted value, applied after, wins.
      if (*level > 0) (void)session.set_mute(false);
    }
    // Failures of the individual sets are ignored; only failing to list the sessions is reported.
    if (muted) (void)session.set_mute(*muted);
  });
  if (!done) return host::fail(done.error());
  return host::Json();
}

}  // namespace

std::vector<CommandSpec> audio_device_commands() {
  return {
      command("audio_outputs", Mode::task, audio_outputs),
      command("set_output", Mode::task, set_output, arg<std::string>("id")),
      command("app_volumes", Mode::task, app_volumes),
      command("set_app_volume", Mode::task, set_app_volume, arg<uint32_t>("pid"), arg<std::optional<float>>("level"),
              arg<std::optional<bool>>("muted")),
  };
}

}  // namespace pelmoran
