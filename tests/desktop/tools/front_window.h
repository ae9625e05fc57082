#pragma once
// Another program's window in front: a window of this process that takes the
// keyboard focus and names itself the active window, as a window manager
// would (the tests' displays may have none). Prints "ready <window id>" once
// it is so.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

// Shown and mapped, not yet in front.
inline Window map_window(Display* d, const char* name, unsigned width) {
  const Window root = DefaultRootWindow(d);
  const Window w = XCreateSimpleWindow(d, root, 300, 300, width, 100, 0, 0, 0xffffff);
  XStoreName(d, w, name);
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(d, w, KeyPressMask | StructureNotifyMask);
  XMapRaised(d, w);
  for (XEvent e;;) {
    XNextEvent(d, &e);
    if (e.type == MapNotify) break;
  }
  return w;
}

inline void bring_to_front(Display* d, Window w) {
  const Window root = DefaultRootWindow(d);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XChangeProperty(d, root, XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&w), 1);
  XSync(d, False);
  std::printf("ready %lu\n", w);
  std::fflush(stdout);
}

inline Window show_front_window(Display* d, const char* name, unsigned width) {
  const Window w = map_window(d, name, width);
  bring_to_front(d, w);
  return w;
}
