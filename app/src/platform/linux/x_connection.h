#pragma once
// A connection to the X server of its own, for the services that other
// threads call. X errors on it are collected, not fatal: a window can be gone
// by the time a request about it arrives.
#include <functional>
#include <mutex>

#include "platform/linux/x11.h"

namespace platform::linux_desktop {

// Errors on `display` are counted, not handed to GDK's handler; for
// connections that ask about windows of other clients.
void tolerate_errors(Display* display);
// The errors counted on such a display since the last call.
int take_errors(Display* display);

class XConnection {
 public:
  XConnection();  // $DISPLAY; not connected when it cannot be opened
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  // Runs `requests` on the display under the connection's lock and waits for
  // the server's answer; false when not connected or any request failed.
  bool run(const std::function<void(Display*)>& requests);
  // The same for requests that each wait for their reply anyway: no extra
  // round trip at the end (their errors arrive before their replies).
  bool ask(const std::function<void(Display*)>& requests);

 private:
  std::mutex mutex_;
  Display* display_ = nullptr;
};

}  // namespace platform::linux_desktop
