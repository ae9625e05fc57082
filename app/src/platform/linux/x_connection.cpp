/*
 * Gives each XConnection a Display of its own and registers it in a process-wide map. The single
 * Xlib error handler counts errors on registered displays instead of passing them on. run and ask
 * clear the count, run the caller's requests under the connection's mutex, and succeed only when
 * no new error was counted. run adds an XSync so that errors of requests without replies arrive
 * first.
 */
#include "platform/linux/x_connection.h"

#include <map>
#include <utility>

namespace platform::linux_desktop {

namespace {

// Xlib has one error handler for the whole process. Errors on the quiet
// connections are counted here; every other one goes to the handler that
// was there before (GDK's).
std::mutex quiet_mutex;
std::map<Display*, int> quiet_errors;
XErrorHandler previous_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
  {
    std::lock_guard lock(quiet_mutex);
    auto it = quiet_errors.find(display);
    if (it != quiet_errors.end()) {
      ++it->second;
      return 0;
    }
  }
  // Errors on unregistered displays go to the handler that was installed before; with none, they
  // are ignored.
  return previous_handler ? previous_handler(display, error) : 0;
}

}  // namespace

void tolerate_errors(Display* display) {
  std::lock_guard lock(quiet_mutex);
  // Installs the handler only while no display is registered. Skipping on_x_error as the previous
  // handler keeps a reinstall from calling itself.
  if (quiet_errors.empty()) {
    XErrorHandler before = XSetErrorHandler(on_x_error);
    if (before != on_x_error) previous_handler = before;
  }
  quiet_errors[display] = 0;
}

int take_errors(Display* display) {
  std::lock_guard lock(quiet_mutex);
  // Returns the count and resets it to zero.
  return std::exchange(quiet_errors[display], 0);
}

namespace {

void forget(Display* display) {
  std::lock_guard lock(quiet_mutex);
  quiet_errors.erase(display);
}

}  // namespace

XConnection::XConnection() {
  display_ = XOpenDisplay(nullptr);
  if (display_) tolerate_errors(display_);
}

XConnection::~XConnection() {
  if (!display_) return;
  XCloseDisplay(display_);
  forget(display_);
}

bool XConnection::run(const std::function<void(Display*)>& requests) {
  std::lock_guard lock(mutex_);
  if (!display_) return false;
  // Drops errors left over from earlier work, so only these requests count.
  take_errors(display_);
  requests(display_);
  XSync(display_, False);
  return take_errors(display_) == 0;
}

bool XConnection::ask(const std::function<void(Display*)>& requests) {
  std::lock_guard lock(mutex_);
  if (!display_) return false;
  take_errors(display_);
  requests(display_);
  return take_errors(display_) == 0;
}

}  // namespace platform::linux_desktop
