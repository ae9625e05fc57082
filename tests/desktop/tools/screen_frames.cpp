// Watches the screen frame by frame around a key press, for the capture
// tests and for measuring how soon the capture editor shows.
//
//   screen_frames wallpaper
//     Gives the root window a picture with no flat area (colour bands that
//     change from pixel to pixel), kept after this program ends, and names it
//     in _XROOTPMAP_ID so that a compositor draws it too.
//   screen_frames compositor
//     Prints "composited" when a compositing manager holds the screen's
//     _NET_WM_CM_S selection, else "bare".
//   screen_frames press KEYS TITLE [TIMEOUT_MS]
//     Reads the screen once, then presses KEYS (xdotool's names joined by
//     "+", e.g. ctrl+alt+s) with XTest and reads frames as fast as the server
//     gives them. Prints one line per frame,
//       frame <ms> <share> <colour> <still>
//     <share> being the part (0..1) of the screen's pixels of its most common
//     colour, <still> 1 when nine tenths of the frame show the screen read
//     before the press, as it is or dimmed by the capture editor
//     (rgba(10, 20, 40, 0.5)) or anywhere between (its fade), else 0;
//     "mapped <ms>" once a window titled TITLE is mapped; "still <ms>" at the
//     first frame from then on that shows the still; "shown <ms>" once it
//     can be seen (opaque, with a shape that is not empty, checked before
//     each frame); "painted <ms>" at the first frame that shows the screen
//     read before the press dimmed over nine tenths of it. Ends once its
//     input (stdin) closes, or after TIMEOUT_MS (default 60000) with
//     "timeout". Times count from the press.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kStep = 4;  // every 4th pixel of every 4th row is counted

int ignore_errors(Display*, XErrorEvent*) { return 0; }  // windows vanish at any time

// The screen's pixels as 0xRRGGBB, through shared memory when the server offers it.
class Grabber {
 public:
  Grabber(Display* d, Window root) : d_(d), root_(root) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, root, &a);
    width_ = a.width;
    height_ = a.height;
    if (XShmQueryExtension(d)) {
      image_ = XShmCreateImage(d, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr, &shm_,
                               static_cast<unsigned>(width_), static_cast<unsigned>(height_));
      if (image_) {
        shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        XShmAttach(d, &shm_);
        XSync(d, False);
        shmctl(shm_.shmid, IPC_RMID, nullptr);
      }
    }
  }
  ~Grabber() {
    if (image_) {
      XShmDetach(d_, &shm_);
      XDestroyImage(image_);
      shmdt(shm_.shmaddr);
    }
  }
  int width() const { return width_; }
  int height() const { return height_; }

  // The sampled pixels of one frame.
  std::vector<uint32_t> frame() {
    std::vector<uint32_t> out;
    out.reserve(static_cast<size_t>(width_ / kStep + 1) * (height_ / kStep + 1));
    XImage* image = image_;
    XImage* single = nullptr;
    if (image) {
      XShmGetImage(d_, root_, image, 0, 0, AllPlanes);
    } else {
      single = image = XGetImage(d_, root_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                                 AllPlanes, ZPixmap);
    }
    for (int y = 0; y < height_; y += kStep) {
      for (int x = 0; x < width_; x += kStep) out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    }
    if (single) XDestroyImage(single);
    return out;
  }

 private:
  Display* d_;
  Window root_;
  int width_ = 0;
  int height_ = 0;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
};

// The most common colour and its share.
std::pair<uint32_t, double> commonest(const std::vector<uint32_t>& pixels) {
  std::unordered_map<uint32_t, size_t> counts;
  uint32_t best = 0;
  size_t most = 0;
  for (uint32_t p : pixels) {
    const size_t n = ++counts[p];
    if (n > most) {
      most = n;
      best = p;
    }
  }
  return {best, pixels.empty() ? 0.0 : static_cast<double>(most) / static_cast<double>(pixels.size())};
}

// The part of `now`'s pixels whose every channel lies within 6 of the
// range from `before`'s to `before`'s under the editor's dimming; `dimmed_only`:
// within 6 of the dimmed value.
double share_like_before(const std::vector<uint32_t>& before, const std::vector<uint32_t>& now, bool dimmed_only) {
  if (before.size() != now.size() || before.empty()) return 0;
  constexpr int kDim[3] = {10, 20, 40};
  size_t matching = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    bool ok = true;
    for (int c = 0; c < 3 && ok; ++c) {
      const int shift = 16 - 8 * c;
      const int was = static_cast<int>((before[i] >> shift) & 0xFF);
      const int is = static_cast<int>((now[i] >> shift) & 0xFF);
      const int dim = (was + kDim[c]) / 2;
      const int low = dimmed_only ? dim : std::min(was, dim);
      const int high = dimmed_only ? dim : std::max(was, dim);
      ok = is >= low - 6 && is <= high + 6;
    }
    if (ok) ++matching;
  }
  return static_cast<double>(matching) / static_cast<double>(before.size());
}

bool dimmed(const std::vector<uint32_t>& before, const std::vector<uint32_t>& now) {
  return share_like_before(before, now, true) >= 0.9;
}

bool shows_still(const std::vector<uint32_t>& before, const std::vector<uint32_t>& now) {
  return share_like_before(before, now, false) >= 0.9;
}

std::string title_of(Display* d, Window w) {
  char* name = nullptr;
  std::string out;
  if (XFetchName(d, w, &name) && name) out = name;
  if (name) XFree(name);
  return out;
}

// `w` or the window inside it titled `title`; None when there is none.
Window titled(Display* d, Window w, const std::string& title, int depth = 0) {
  if (title_of(d, w) == title) return w;
  if (depth > 3) return None;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return None;
  Window found = None;
  for (unsigned i = 0; i < count && found == None; ++i) found = titled(d, children[i], title, depth + 1);
  if (children) XFree(children);
  return found;
}

// Whether a mapped window can be seen: not made transparent for a
// compositor, and with a shape that holds something.
bool seen(Display* d, Window w) {
  const Atom opacity = XInternAtom(d, "_NET_WM_WINDOW_OPACITY", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool opaque = true;
  if (XGetWindowProperty(d, w, opacity, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (count == 1) opaque = *reinterpret_cast<unsigned long*>(data) == 0xFFFFFFFFul;
    XFree(data);
  }
  int rectangles = 0, ordering = 0;
  XRectangle* shape = XShapeGetRectangles(d, w, ShapeBounding, &rectangles, &ordering);
  if (shape) XFree(shape);
  return opaque && rectangles > 0;
}

int set_wallpaper(Display* d, Window root) {
  const int screen = DefaultScreen(d);
  const int w = DisplayWidth(d, screen);
  const int h = DisplayHeight(d, screen);
  const unsigned depth = static_cast<unsigned>(DefaultDepth(d, screen));
  Pixmap pixmap = XCreatePixmap(d, root, static_cast<unsigned>(w), static_cast<unsigned>(h), depth);
  XImage* image = XCreateImage(d, DefaultVisual(d, screen), depth, ZPixmap, 0,
                               static_cast<char*>(std::malloc(static_cast<size_t>(w) * h * 4)),
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned r = static_cast<unsigned>(x * 255 / (w - 1));
      const unsigned g = static_cast<unsigned>(y * 255 / (h - 1));
      const unsigned b = static_cast<unsigned>((x + y) * 7) & 0xFF;
      XPutPixel(image, x, y, (r << 16) | (g << 8) | b);
    }
  }
  GC gc = XCreateGC(d, pixmap, 0, nullptr);
  XPutImage(d, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XFreeGC(d, gc);
  XDestroyImage(image);
  XSetWindowBackgroundPixmap(d, root, pixmap);
  XClearWindow(d, root);
  const Atom name = XInternAtom(d, "_XROOTPMAP_ID", False);
  XChangeProperty(d, root, name, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pixmap), 1);
  XSetCloseDownMode(d, RetainPermanent);  // the pixmap stays after this program
  XCloseDisplay(d);
  std::printf("wallpaper\n");
  return 0;
}

// xdotool's key names joined by "+": ctrl, alt, shift and any keysym name.
std::vector<KeyCode> key_codes(Display* d, const std::string& keys) {
  std::vector<KeyCode> out;
  size_t start = 0;
  for (;;) {
    const size_t plus = keys.find('+', start);
    std::string name = keys.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (name == "ctrl") name = "Control_L";
    if (name == "alt") name = "Alt_L";
    if (name == "shift") name = "Shift_L";
    const KeySym sym = XStringToKeysym(name.c_str());
    if (sym != NoSymbol) out.push_back(XKeysymToKeycode(d, sym));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  return out;
}

int press_and_watch(Display* d, Window root, const std::string& keys, const std::string& title, long timeout_ms) {
  XSetErrorHandler(ignore_errors);
  XSelectInput(d, root, SubstructureNotifyMask);
  Grabber grab(d, root);
  const std::vector<uint32_t> before = grab.frame();
  const auto codes = key_codes(d, keys);
  if (codes.empty()) {
    std::fprintf(stderr, "no key in %s\n", keys.c_str());
    return 2;
  }
  for (KeyCode c : codes) XTestFakeKeyEvent(d, c, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
  XSync(d, False);
  const auto pressed = std::chrono::steady_clock::now();
  const auto ms = [&] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pressed).count();
  };
  std::printf("pressed\n");
  std::fflush(stdout);

  Window editor = None;
  bool shown = false;
  bool still = false;
  bool painted = false;
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (editor == None && e.type == MapNotify) {
        editor = titled(d, e.xmap.window, title);
        if (editor != None) std::printf("mapped %.1f\n", ms());
      }
    }
    if (editor != None && !shown && seen(d, editor)) {
      shown = true;
      std::printf("shown %.1f\n", ms());
    }
    const auto pixels = grab.frame();
    const double at = ms();
    const auto [colour, share] = commonest(pixels);
    const bool like_still = shows_still(before, pixels);
    std::printf("frame %.1f %.3f %06X %d\n", at, share, colour, like_still ? 1 : 0);
    if (editor != None && !still && like_still) {
      still = true;
      std::printf("still %.1f\n", at);
    }
    if (!painted && dimmed(before, pixels)) {
      painted = true;
      std::printf("painted %.1f\n", at);
    }
    std::fflush(stdout);
    pollfd input{0, POLLIN, 0};
    if (poll(&input, 1, 0) > 0) {
      char buffer[64];
      if (read(0, buffer, sizeof buffer) <= 0) return 0;
    }
    if (at > static_cast<double>(timeout_ms)) {
      std::printf("timeout\n");
      return 1;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(d);
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "wallpaper") return set_wallpaper(d, root);
  if (what == "compositor") {
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
    std::printf("%s\n", XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False)) != None ? "composited" : "bare");
    return 0;
  }
  if (what == "press" && (argc == 4 || argc == 5)) {
    return press_and_watch(d, root, argv[2], argv[3], argc == 5 ? std::strtol(argv[4], nullptr, 10) : 60000);
  }
  std::fprintf(stderr, "usage: %s wallpaper | compositor | press KEYS TITLE [TIMEOUT_MS]\n", argv[0]);
  return 2;
}
