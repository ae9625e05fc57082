/*
 * Converts a window's RGBA picture into BGRX rows once, at construction, and paints them with GDI.
 * Any part of the client area the picture does not reach is filled with black. A picture whose
 * byte count is not width * height * 4, or whose size is zero, leaves the buffer empty and both
 * sizes zero, so paint fills the whole client area black.
 */
#include "platform/win32/backdrop_picture.h"

#include <algorithm>

namespace platform::win32 {

BackdropPicture::BackdropPicture(const host::Backdrop& backdrop) {
  const size_t pixels = static_cast<size_t>(backdrop.width) * backdrop.height;
  if (!backdrop.rgba || backdrop.rgba->size() != pixels * 4 || pixels == 0) return;
  width_ = static_cast<LONG>(backdrop.width);
  height_ = static_cast<LONG>(backdrop.height);
  bgrx_.resize(pixels * 4);
  const uint8_t* from = backdrop.rgba->data();
  uint8_t* to = bgrx_.data();
  // Red and blue swap places in each pixel, and the fourth byte is set to 255.
  for (size_t i = 0; i < pixels * 4; i += 4) {
    to[i] = from[i + 2];
    to[i + 1] = from[i + 1];
    to[i + 2] = from[i];
    to[i + 3] = 255;
  }
}

void BackdropPicture::paint(HDC dc, SIZE client) const {
  if (!bgrx_.empty()) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width_), static_cast<DWORD>(height_), 0, 0, 0,
                      static_cast<UINT>(height_), bgrx_.data(), &info, DIB_RGB_COLORS);
  }
  // Beyond the picture, right of it and below it. A stock brush: nothing to free.
  const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // For a 300x200 picture in a 500x100 client, right spans x 300..500 at full height; below is
  // empty because min(200, 100) = 100 equals the client height.
  const LONG covered = std::min(width_, client.cx);
  const RECT right{covered, 0, client.cx, client.cy};
  const RECT below{0, std::min(height_, client.cy), covered, client.cy};
  FillRect(dc, &right, black);
  FillRect(dc, &below, black);
}

}  // namespace platform::win32
