// The part of a window manager that pasting back relies on, for displays
// that have none: the top-level window holding the keyboard focus is named
// in the root's _NET_ACTIVE_WINDOW, and a _NET_ACTIVE_WINDOW request (as a
// pager sends it) raises that window and gives it the focus. It claims no
// other part of the window manager's job (it redirects nothing and does not
// advertise itself), so toolkits keep focusing their windows themselves.
// Prints "ready" first and "activated <window id>" for each request it grants.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdio>

namespace {

Window top_level(Display* d, Window root, Window w) {
  for (;;) {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &r, &parent, &children, &count)) return None;
    if (children) XFree(children);
    if (parent == root || parent == None) return w;
    w = parent;
  }
}

void name_active(Display* d, Window root, Atom active, Window w) {
  XChangeProperty(d, root, active, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&w), 1);
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }  // windows vanish at any time

}  // namespace

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  const Window root = DefaultRootWindow(d);
  const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);
  std::printf("ready\n");
  std::fflush(stdout);

  Window named = None;
  pollfd fd{ConnectionNumber(d), POLLIN, 0};
  for (;;) {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != ClientMessage || e.xclient.message_type != active) continue;
      const Window w = e.xclient.window;
      XRaiseWindow(d, w);
      XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
      name_active(d, root, active, w);
      named = w;
      XSync(d, False);
      std::printf("activated %lu\n", w);
      std::fflush(stdout);
    }
    // The focus moves without events to this client: looked at 20 times a second.
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus != None && focus != PointerRoot && focus != root) {
      const Window top = top_level(d, root, focus);
      if (top != None && top != named) {
        name_active(d, root, active, top);
        named = top;
      }
    }
    XFlush(d);
    poll(&fd, 1, 50);
  }
}
