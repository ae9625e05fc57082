// Another program's editor, in front (see front_window.h). Prints "typed "
// and everything typed so far (as UTF-8) after every key press that types
// something.
#include <X11/Xutil.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "front_window.h"

int main() {
  // The UTF-8 locale and "@im=none" make Xutf8LookupString yield UTF-8 from the built-in input
  // method, with no external input method taking the keys.
  std::setlocale(LC_ALL, "C.UTF-8");
  XSetLocaleModifiers("@im=none");
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const Window w = map_window(d, "type-target", 300);
  XIM im = XOpenIM(d, nullptr, nullptr, nullptr);
  // The input context is created after mapping and before bring_to_front, so "ready" is printed
  // only once keys can be decoded. Without an input method, XLookupString is used instead.
  XIC ic = im ? XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w, XNFocusWindow, w,
                          nullptr)
              : nullptr;
  bring_to_front(d, w);

  std::string typed;
  for (XEvent e;;) {
    XNextEvent(d, &e);
    if (e.type == MappingNotify) {
      // This keeps keycode-to-keysym lookups current when the keyboard mapping changes while the
      // program runs.
      XRefreshKeyboardMapping(&e.xmapping);
      continue;
    }
    if (e.type != KeyPress) continue;
    char buffer[64];
    KeySym sym = NoSymbol;
    Status status = 0;
    const int n = ic ? Xutf8LookupString(ic, &e.xkey, buffer, sizeof buffer, &sym, &status)
                     : XLookupString(&e.xkey, buffer, sizeof buffer, &sym, nullptr);
    // Keys that type nothing, such as bare modifiers, give n <= 0 and print nothing.
    if (n <= 0) continue;
    typed.append(buffer, static_cast<size_t>(n));
    // The whole text accumulated so far is printed each time, not just the new characters.
    std::printf("typed %s\n", typed.c_str());
    std::fflush(stdout);
  }
}
