#pragma once
// The current media session on Linux: media players on the session bus
// (MPRIS, over GDBus). The current one is the first player, by bus name, that
// is playing, else the first player. Every bus call is bounded by a time-out,
// so a player that hangs or vanishes makes the call fail, never wait.
#include "platform/media.h"

namespace platform::linux_desktop {

class MprisSessions final : public MediaSessions {
 public:
  std::unique_ptr<MediaSession> current() override;
};

}  // namespace platform::linux_desktop
