#pragma once
// The current media session on Linux: media players on the session bus
// (MPRIS, over GDBus). The current one is the first player, by bus name, that
// is playing, else the first player; a player of the program itself (its
// pages' sounds) is never one. Every bus call is bounded by a time-out, so a
// player that hangs or vanishes makes the call fail, never wait.
#include <chrono>
#include <mutex>
#include <optional>

#include "platform/media.h"

namespace platform::linux_desktop {

class MprisSessions final : public MediaSessions {
 public:
  std::unique_ptr<MediaSession> current() override;

 private:
  // The page asks every 1.5 s. Without a session bus, each look for one
  // would start a helper process (dbus-launch), so a failed look is not
  // repeated for a while.
  static constexpr std::chrono::seconds kRetryAfter{60};
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> no_bus_since_;
};

}  // namespace platform::linux_desktop
