#include "platform/linux/backdrop.h"

#include <cairo-xlib.h>

#include <algorithm>
#include <bit>
#include <vector>

namespace platform::linux_desktop {

namespace {

// X sizes are 16-bit on the wire.
constexpr uint32_t kMaxSide = 32767;
// Rows sent to the server at a time: the pixels are never held twice whole.
constexpr uint32_t kStripRows = 64;

// Where a channel's 8 bits go in a pixel: the top bits of its mask.
struct Channel {
  unsigned long mask = 0;
  unsigned long place(uint8_t value) const {
    const int top = std::bit_width(mask);
    const unsigned long v = top >= 8 ? static_cast<unsigned long>(value) << (top - 8)
                                     : static_cast<unsigned long>(value) >> (8 - top);
    return v & mask;
  }
};

}  // namespace

std::unique_ptr<XBackdrop> XBackdrop::create(Display* display, Drawable drawable, Visual* visual, int depth,
                                             const host::Backdrop& picture) {
  const uint32_t w = picture.width;
  const uint32_t h = picture.height;
  if (!display || !visual || !picture.rgba || w == 0 || h == 0 || w > kMaxSide || h > kMaxSide ||
      picture.rgba->size() < size_t{w} * h * 4) {
    return nullptr;
  }
  const uint32_t rows = std::min(kStripRows, h);
  XImage* strip = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, w, rows, 32, 0);
  if (!strip) return nullptr;
  // A server without the memory for it answers with an error, which GDK
  // would take for a fault of the program's.
  GdkDisplay* gdk_display = gdk_x11_lookup_xdisplay(display);
  if (gdk_display) gdk_x11_display_error_trap_push(gdk_display);
  const Pixmap pixmap = XCreatePixmap(display, drawable, w, h, static_cast<unsigned>(depth));
  std::unique_ptr<XBackdrop> out(new XBackdrop(display, pixmap, w, h));

  const Channel red{visual->red_mask}, green{visual->green_mask}, blue{visual->blue_mask};
  std::vector<char> data(static_cast<size_t>(strip->bytes_per_line) * rows);
  strip->data = data.data();
  // The common screen: 32 bits a pixel in the machine's byte order, 8 bits a
  // channel. Any other visual takes the general, slower path.
  const bool direct = strip->bits_per_pixel == 32 && visual->red_mask == 0xFF0000 &&
                      visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF &&
                      (strip->byte_order == LSBFirst) == (std::endian::native == std::endian::little);
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  const uint8_t* rgba = picture.rgba->data();
  for (uint32_t top = 0; top < h; top += rows) {
    const uint32_t n = std::min(rows, h - top);
    for (uint32_t y = 0; y < n; ++y) {
      const uint8_t* in = rgba + (size_t{top + y} * w) * 4;
      if (direct) {
        auto* out_row = reinterpret_cast<uint32_t*>(data.data() + static_cast<size_t>(strip->bytes_per_line) * y);
        for (uint32_t x = 0; x < w; ++x, in += 4) {
          out_row[x] = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
        }
      } else {
        for (uint32_t x = 0; x < w; ++x, in += 4) {
          XPutPixel(strip, static_cast<int>(x), static_cast<int>(y),
                    red.place(in[0]) | green.place(in[1]) | blue.place(in[2]));
        }
      }
    }
    XPutImage(display, pixmap, gc, strip, 0, 0, 0, static_cast<int>(top), w, n);
  }
  XFreeGC(display, gc);
  strip->data = nullptr;  // ours, freed with `data`
  XDestroyImage(strip);
  if (gdk_display && gdk_x11_display_error_trap_pop(gdk_display) != 0) {
    gdk_x11_display_error_trap_push(gdk_display);
    out.reset();
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    return nullptr;
  }
  out->surface_ = cairo_xlib_surface_create(display, pixmap, visual, static_cast<int>(w), static_cast<int>(h));
  return out;
}

XBackdrop::XBackdrop(Display* display, Pixmap pixmap, unsigned width, unsigned height)
    : display_(display), pixmap_(pixmap), width_(width), height_(height) {}

XBackdrop::~XBackdrop() {
  if (surface_) cairo_surface_destroy(surface_);
  XFreePixmap(display_, pixmap_);
}

void XBackdrop::set_as_background(Window window, unsigned width, unsigned height) {
  width = std::max(width, width_);
  height = std::max(height, height_);
  if (covered_width_ != 0 && width <= covered_width_ && height <= covered_height_) return;
  if (width == width_ && height == height_) {
    XSetWindowBackgroundPixmap(display_, window, pixmap_);
  } else {
    // Made on the server from the picture already there: nothing is sent again.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return;
    const Pixmap larger = XCreatePixmap(display_, window, width, height, static_cast<unsigned>(attributes.depth));
    GC gc = XCreateGC(display_, larger, 0, nullptr);
    XSetForeground(display_, gc, BlackPixelOfScreen(attributes.screen));
    XFillRectangle(display_, larger, gc, 0, 0, width, height);
    XCopyArea(display_, pixmap_, larger, gc, 0, 0, width_, height_, 0, 0);
    XFreeGC(display_, gc);
    XSetWindowBackgroundPixmap(display_, window, larger);
    XFreePixmap(display_, larger);  // the window keeps it as long as it needs it
  }
  covered_width_ = width;
  covered_height_ = height;
}

void XBackdrop::paint(cairo_t* cr, double scale) const {
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  if (surface_ && scale > 0) {
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, width_, height_);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

}  // namespace platform::linux_desktop
