// Another program's editor, in front: a window of its own process that takes
// the keyboard focus and names itself the active window (the tests' displays
// have no window manager). Prints "ready <window id>" first, then "typed "
// and everything typed so far (as UTF-8) after every key press that types
// something.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>

int main() {
  std::setlocale(LC_ALL, "C.UTF-8");
  XSetLocaleModifiers("@im=none");
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(d);
  const Window w = XCreateSimpleWindow(d, root, 300, 300, 300, 100, 0, 0, 0xffffff);
  XStoreName(d, w, "type-target");
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(d, w, KeyPressMask | StructureNotifyMask);
  XMapRaised(d, w);
  for (XEvent e;;) {
    XNextEvent(d, &e);
    if (e.type == MapNotify) break;
  }
  XIM im = XOpenIM(d, nullptr, nullptr, nullptr);
  XIC ic = im ? XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w, XNFocusWindow, w,
                          nullptr)
              : nullptr;
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XChangeProperty(d, root, XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&w), 1);
  XSync(d, False);
  std::printf("ready %lu\n", w);
  std::fflush(stdout);

  std::string typed;
  for (XEvent e;;) {
    XNextEvent(d, &e);
    if (e.type == MappingNotify) {
      XRefreshKeyboardMapping(&e.xmapping);
      continue;
    }
    if (e.type != KeyPress) continue;
    char buffer[64];
    KeySym sym = NoSymbol;
    Status status = 0;
    const int n = ic ? Xutf8LookupString(ic, &e.xkey, buffer, sizeof buffer, &sym, &status)
                     : XLookupString(&e.xkey, buffer, sizeof buffer, &sym, nullptr);
    if (n <= 0) continue;
    typed.append(buffer, static_cast<size_t>(n));
    std::printf("typed %s\n", typed.c_str());
    std::fflush(stdout);
  }
}
