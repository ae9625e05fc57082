// Which windows the pointer is over, as the server has it (the input regions
// of the windows decide): prints the ids from the top-level window under it
// down to the innermost, on one line, and ends.
#include <X11/Xlib.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  Window at = DefaultRootWindow(display);
  const char* gap = "";
  for (;;) {
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display, at, &root, &child, &root_x, &root_y, &x, &y, &mask) || child == 0) break;
    std::printf("%s%lu", gap, child);
    gap = " ";
    at = child;
  }
  std::printf("\n");
  XCloseDisplay(display);
  return 0;
}
