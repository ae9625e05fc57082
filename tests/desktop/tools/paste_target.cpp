// Another program's editor, in front (see front_window.h). On Ctrl+V it
// pastes the CLIPBOARD selection as UTF-8 and prints "pasted " and the text
// (escaped as \n and \\) on a line of its own.
#include <X11/keysym.h>

#include <cstdio>
#include <string>

#include "front_window.h"

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const Window w = show_front_window(d, "paste-target", 200);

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
