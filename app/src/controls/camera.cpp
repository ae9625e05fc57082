/*
 * Reads and writes the current user's webcam consent text through SettingsStore. A read compares
 * the value case-insensitively with "deny". A write goes to the consent key first and then to its
 * NonPackaged copy. The toggle reads, flips, writes and then emits the new state, and the commands
 * expose the read and the write.
 */
#include "controls/camera.h"

#include "host/app.h"
#include "log/log.h"
#include "platform/platform.h"

namespace pelmoran {

namespace {

// Only ASCII letters are folded, and other bytes must match exactly. Lengths are compared first,
// so "denied" is not "deny".
bool ascii_iequals(const std::string& a, const char* b) {
  const std::string other(b);
  if (a.size() != other.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(other[i])) return false;
  }
  return true;
}

}  // namespace

bool is_cam_blocked(platform::SettingsStore& store) {
  // 64 units: the value's text may have 63 characters and its NUL.
  auto value = store.read_text(kCamConsentKey, "Value", 64);
  // A missing value or a failed read counts as not blocked, so a toggle then writes "Deny".
  return value && ascii_iequals(*value, "deny");
}

host::Status reg_set_string(platform::SettingsStore& store, const std::string& subkey, const std::string& data) {
  return store.write_text(subkey, "Value", data);
}

host::Status write_cam_consent(platform::SettingsStore& store, bool blocked) {
  const std::string data = blocked ? "Deny" : "Allow";
  // A failure on the first key returns before the copy is touched. The copy's own failure is
  // ignored.
  if (auto done = reg_set_string(store, kCamConsentKey, data); !done) return done;
  (void)reg_set_string(store, std::string(kCamConsentKey) + "\\NonPackaged", data);
  return {};
}

void toggle_camera(host::App& app) {
  auto& store = app.platform().settings;
  const bool blocked = !is_cam_blocked(store);
  if (auto done = write_cam_consent(store, blocked); !done) {
    write_log("WARN", "kamera kısayolu: " + done.error());
    return;
  }
  app.emit("quab://cam", host::Json(blocked));
}

std::vector<CommandSpec> camera_commands() {
  return {
      command("get_cam_blocked", Mode::task,
              [](CommandContext& ctx) -> Answer { return host::Json(is_cam_blocked(ctx.app->platform().settings)); }),
      command(
          "set_cam_blocked", Mode::task,
          [](CommandContext& ctx, bool blocked) -> Answer {
            auto done = write_cam_consent(ctx.app->platform().settings, blocked);
            if (!done) {
              write_log("WARN", "kamera ayarı yazılamadı: " + done.error());
              // The write error is logged and also returned as the command's failure.
              return host::fail(done.error());
            }
            return host::Json();
          },
          arg<bool>("blocked")),
  };
}

}  // namespace pelmoran
