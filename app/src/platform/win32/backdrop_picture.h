#pragma once
// A window's own picture (host::Backdrop), kept in the form GDI draws: 32-bit
// BGRX rows, top-down. One copy, made when the window is made.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "host/window_options.h"

namespace platform::win32 {

class BackdropPicture {
 public:
  // A picture whose pixels do not fill its size is shown as black.
  explicit BackdropPicture(const host::Backdrop& backdrop);

  // Draws the picture one pixel to one pixel from the DC's origin (the
  // client area's top-left corner), and black over the rest of a client area
  // of that size. GDI keeps it to the DC's clipping (the part to be painted).
  void paint(HDC dc, SIZE client) const;

 private:
  LONG width_ = 0;
  LONG height_ = 0;
  std::vector<uint8_t> bgrx_;
};

}  // namespace platform::win32
