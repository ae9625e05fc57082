// What is drawn on the display, for tests that must know a frame was drawn:
// says "ready" once it watches, then one line "x y width height" for every
// rectangle of the screen whose contents change (X Damage on the root
// window, which takes in what its windows draw), until it is ended. A line
// "mark" on its input is answered with "mark" once everything the server
// drew before it received the mark is reported: the rectangles after that
// answer were drawn later.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

void report(Display* display, int damage_event) {
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != damage_event) continue;
    const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
    std::printf("%d %d %d %d\n", notify.area.x, notify.area.y, notify.area.width, notify.area.height);
  }
  std::fflush(stdout);
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  int event_base = 0, error_base = 0, major = 1, minor = 1;
  if (!XDamageQueryExtension(display, &event_base, &error_base) || !XDamageQueryVersion(display, &major, &minor)) {
    std::fprintf(stderr, "the display has no Damage extension\n");
    return 1;
  }
  const int damage_event = event_base + XDamageNotify;
  XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  std::string input;
  for (;;) {
    report(display, damage_event);
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & (POLLERR | POLLHUP)) return 1;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buffer[64];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) return 0;  // the test has gone
      input.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
        if (input.compare(0, end, "mark") != 0) continue;
        XSync(display, False);  // every event the server sent before it is queued now
        report(display, damage_event);
        std::printf("mark\n");
        std::fflush(stdout);
      }
    }
  }
}
