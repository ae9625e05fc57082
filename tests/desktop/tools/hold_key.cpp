// Another program holding a global shortcut: grabs Ctrl+Alt+<letter> on the
// X root window, says "holding" and keeps it until it is ended.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]).size() != 1 || !std::isalpha(static_cast<unsigned char>(argv[1][0]))) {
    std::fprintf(stderr, "usage: %s LETTER\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const char name[2] = {static_cast<char>(std::tolower(static_cast<unsigned char>(argv[1][0]))), 0};
  XGrabKey(display, XKeysymToKeycode(display, XStringToKeysym(name)), ControlMask | Mod1Mask,
           DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  std::printf("holding\n");
  std::fflush(stdout);
  for (;;) pause();
}
