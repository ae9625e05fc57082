// Another program's editor, in front: a window of its own process that takes
// the keyboard focus and names itself the active window (as a window manager
// would; the tests' displays have none). On Ctrl+V it pastes the CLIPBOARD
// selection as UTF-8 and prints "pasted " and the text (escaped as \n and
// \\) on a line of its own. Prints "ready <window id>" first.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(d);
  const Window w = XCreateSimpleWindow(d, root, 300, 300, 200, 100, 0, 0, 0xffffff);
  XStoreName(d, w, "paste-target");
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(d, w, KeyPressMask | StructureNotifyMask);
  XMapRaised(d, w);
  for (XEvent e;;) {
    XNextEvent(d, &e);
    if (e.type == MapNotify) break;
  }
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XChangeProperty(d, root, XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&w), 1);
  XSync(d, False);
  std::printf("ready %lu\n", w);
  std::fflush(stdout);

  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom into = XInternAtom(d, "PELMORAN_PASTE", False);
  for (XEvent e;;) {
    XNextEvent(d, &e);
    if (e.type == KeyPress) {
      const KeySym sym = XLookupKeysym(&e.xkey, 0);
      if (sym == XK_v && (e.xkey.state & ControlMask)) XConvertSelection(d, clipboard, utf8, into, w, e.xkey.time);
    } else if (e.type == SelectionNotify && e.xselection.property == into) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      std::string text;
      if (XGetWindowProperty(d, w, into, 0, 1 << 24, True, AnyPropertyType, &type, &format, &items, &after, &data) ==
              Success &&
          data) {
        text.assign(reinterpret_cast<const char*>(data), items);
      }
      if (data) XFree(data);
      std::string line;
      for (char c : text) line += c == '\n' ? std::string("\\n") : c == '\\' ? std::string("\\\\") : std::string(1, c);
      std::printf("pasted %s\n", line.c_str());
      std::fflush(stdout);
    }
  }
}
