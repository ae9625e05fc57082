#pragma once
// The current media session through the system media transport controls
// (Windows.Media.Control). Called on the command workers, which this joins to
// the multithreaded apartment. The waits of a lookup and of every call made
// through the session it gives share one bound (winrt/async.h).
#include "platform/media.h"

namespace platform::win32 {

class SystemMediaSessions final : public MediaSessions {
 public:
  std::unique_ptr<MediaSession> current() override;
};

}  // namespace platform::win32
