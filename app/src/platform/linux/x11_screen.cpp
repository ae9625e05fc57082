/*
 * Implements X11Screen's two queries on its own XConnection. monitor_at looks for the RandR
 * monitor that holds a point, falling back to the primary monitor, then the first one, then the
 * whole root screen. copy_bgrx clips a requested rectangle to the root window and reads that part
 * into a zero-filled B, G, R, X buffer. The read tries a MIT-SHM image first and falls back to
 * XGetImage. Either image goes through put_image, which copies whole rows when the layout already
 * matches and otherwise unpacks each pixel by its channel masks.
 */
#include "platform/linux/x11_screen.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/linux/x11.h"

namespace platform::linux_desktop {

namespace {

// Deleter that frees the XImage with XDestroyImage on every return path; copy_shared clears the
// data pointer first because the shared segment is not its memory.
struct ImageFree {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageFree>;

// Counts the mask's trailing zero bits: 0xff00 gives 8, and a zero mask gives 0.
int mask_shift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Writes the image into `out` (B, G, R, X; `stride` bytes a row) at (dx, dy).
void put_image(XImage* image, std::vector<uint8_t>& out, size_t stride, int dx, int dy) {
  // Little-endian 32-bit pixels with red at 0xff0000 already lie in memory as B, G, R, X, so each
  // row can be copied whole.
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
                      image->green_mask == 0xff00 && image->blue_mask == 0xff;
  for (int y = 0; y < image->height; ++y) {
    uint8_t* row = out.data() + static_cast<size_t>(dy + y) * stride + static_cast<size_t>(dx) * 4;
    if (direct) {
      std::memcpy(row, image->data + static_cast<size_t>(y) * image->bytes_per_line,
                  static_cast<size_t>(image->width) * 4);
      continue;
    }
    const int rs = mask_shift(image->red_mask), gs = mask_shift(image->green_mask), bs = mask_shift(image->blue_mask);
    const unsigned long rm = image->red_mask >> rs, gm = image->green_mask >> gs, bm = image->blue_mask >> bs;
    for (int x = 0; x < image->width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      // Stretches a channel to 0..255: in a 5-bit channel (max 31), 31 gives 255 and 16 gives
      // 16*255/31 = 131. A zero mask gives 0.
      const auto scale = [](unsigned long v, unsigned long max) {
        return static_cast<uint8_t>(max ? v * 255 / max : 0);
      };
      row[x * 4] = scale((p >> bs) & bm, bm);
      row[x * 4 + 1] = scale((p >> gs) & gm, gm);
      row[x * 4 + 2] = scale((p >> rs) & rm, rm);
      row[x * 4 + 3] = 0;
    }
  }
}

// The copy through a shared memory segment; false when the server cannot.
bool copy_shared(Display* d, Window root, int x, int y, unsigned w, unsigned h, std::vector<uint8_t>& out,
                 size_t stride, int dx, int dy) {
  if (!XShmQueryExtension(d)) return false;
  const int screen = DefaultScreen(d);
  XShmSegmentInfo shm{};
  ImagePtr image(XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                                 nullptr, &shm, w, h));
  if (!image) return false;
  // The segment holds exactly the image's rows, bytes_per_line times height.
  shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
  if (shm.shmid < 0) return false;
  void* addr = shmat(shm.shmid, nullptr, 0);
  shmctl(shm.shmid, IPC_RMID, nullptr);  // gone once both sides detach
  if (addr == reinterpret_cast<void*>(-1)) return false;
  shm.shmaddr = image->data = static_cast<char*>(addr);
  shm.readOnly = False;
  bool ok = XShmAttach(d, &shm) && XShmGetImage(d, root, image.get(), x, y, AllPlanes);
  // Waits for the server, so that errors from the attach or the get reach the connection's count
  // before the pixels are used.
  XSync(d, False);
  if (ok) put_image(image.get(), out, stride, dx, dy);
  XShmDetach(d, &shm);
  // Waits until the server has detached before shmdt drops the local mapping.
  XSync(d, False);
  shmdt(addr);
  image->data = nullptr;  // not XDestroyImage's to free
  return ok;
}

}  // namespace

std::optional<Rect> X11Screen::monitor_at(host::Point point) {
  // Candidates in order of preference; whole is set as soon as the connection runs, even when
  // RandR reports nothing.
  std::optional<Rect> found, primary, first, whole;
  const bool ok = x_.run([&](Display* d) {
    const Window root = DefaultRootWindow(d);
    whole = Rect{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
    int n = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(d, root, True, &n);
    for (int i = 0; i < n; ++i) {
      const XRRMonitorInfo& m = monitors[i];
      const Rect r{m.x, m.y, m.x + m.width, m.y + m.height};
      if (!first) first = r;
      if (m.primary && !primary) primary = r;
      // The first monitor holding the point wins. Right and bottom edges are exclusive, so x =
      // 1920 on a monitor spanning 0..1920 falls outside it.
      if (!found && point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) found = r;
    }
    if (monitors) XRRFreeMonitors(monitors);
  });
  // Without a display, run returns false before whole is set, so there is no answer. Errors
  // counted after whole is set still let the candidates decide.
  if (!ok && !whole) return std::nullopt;
  if (found) return found;
  if (primary) return primary;
  if (first) return first;
  return whole;  // a server without RandR: one screen
}

std::vector<uint8_t> X11Screen::copy_bgrx(const Rect& area) {
  // An inverted rectangle clamps to zero size, which gives an empty buffer.
  const int w = std::max(0, area.right - area.left), h = std::max(0, area.bottom - area.top);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  const size_t stride = static_cast<size_t>(w) * 4;
  (void)x_.run([&](Display* d) {
    const Window root = DefaultRootWindow(d);
    const int screen_w = DisplayWidth(d, DefaultScreen(d)), screen_h = DisplayHeight(d, DefaultScreen(d));
    // Only the part on the root window can be read; the rest stays black.
    const int x0 = std::max(area.left, 0), y0 = std::max(area.top, 0);
    const int x1 = std::min(area.right, screen_w), y1 = std::min(area.bottom, screen_h);
    if (x1 <= x0 || y1 <= y0) return;
    const auto cw = static_cast<unsigned>(x1 - x0), ch = static_cast<unsigned>(y1 - y0);
    // Offset of the readable part inside the output: with area.left = -100, x0 is 0 and dx is 100,
    // so the first 100 columns stay black.
    const int dx = x0 - area.left, dy = y0 - area.top;
    // Falls back to a plain XGetImage whenever the shared copy reports failure.
    if (copy_shared(d, root, x0, y0, cw, ch, out, stride, dx, dy)) return;
    ImagePtr image(XGetImage(d, root, x0, y0, cw, ch, AllPlanes, ZPixmap));
    if (image) put_image(image.get(), out, stride, dx, dy);
  });
  return out;
}

}  // namespace platform::linux_desktop
