#pragma once
// A window's own still picture, held by the X server as a pixmap: the
// window's background, which the server shows the moment the window is
// mapped (before the program draws anything), and the source the window's
// drawing copies from, without sending the pixels again.
#include <cairo.h>

#include <memory>

#include "host/window_options.h"
#include "platform/linux/x11.h"

namespace platform::linux_desktop {

class XBackdrop {
 public:
  // The picture on a pixmap for windows of `visual` and `depth` on the screen
  // of `drawable`; none when the server cannot hold it.
  static std::unique_ptr<XBackdrop> create(Display* display, Drawable drawable, Visual* visual, int depth,
                                           const host::Backdrop& picture);
  ~XBackdrop();
  XBackdrop(const XBackdrop&) = delete;
  XBackdrop& operator=(const XBackdrop&) = delete;

  // Makes the picture the X window's background, from its top-left corner,
  // for a window of `width` × `height` physical pixels: where the window is
  // larger than the picture, the background is black beyond it (the server
  // would repeat a smaller pixmap as a tile). Called again when the window
  // grows.
  void set_as_background(Window window, unsigned width, unsigned height);
  // Paints the picture one pixel to one physical pixel, the rest black, on
  // `cr` whose units are logical pixels of `scale` physical ones.
  void paint(cairo_t* cr, double scale) const;

 private:
  XBackdrop(Display* display, Pixmap pixmap, unsigned width, unsigned height);

  Display* display_;
  Pixmap pixmap_;
  unsigned width_;
  unsigned height_;
  cairo_surface_t* surface_ = nullptr;
  // The size the background set last covers; none before the first.
  unsigned covered_width_ = 0;
  unsigned covered_height_ = 0;
};

}  // namespace platform::linux_desktop
