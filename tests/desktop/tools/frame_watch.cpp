// What is drawn on the display, for tests that must know a frame was drawn:
// says "ready" once it watches, then one line "x y width height" for every
// rectangle of the screen whose contents change (X Damage on the root
// window, which takes in what its windows draw), until it is ended.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdio>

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
  XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != event_base + XDamageNotify) continue;
    const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
    std::printf("%d %d %d %d\n", notify.area.x, notify.area.y, notify.area.width, notify.area.height);
    if (!notify.more) std::fflush(stdout);
  }
}
