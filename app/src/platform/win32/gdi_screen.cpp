#include "platform/win32/gdi_screen.h"

#include <windows.h>

namespace platform::win32 {

namespace {

// The screen's DC for the life of a copy.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_) ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

class MemoryDc {
 public:
  explicit MemoryDc(HDC screen) : dc_(CreateCompatibleDC(screen)) {}
  ~MemoryDc() {
    if (dc_) DeleteDC(dc_);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

class Bitmap {
 public:
  Bitmap(HDC screen, int w, int h) : bitmap_(CreateCompatibleBitmap(screen, w, h)) {}
  ~Bitmap() {
    if (bitmap_) DeleteObject(bitmap_);
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  HBITMAP get() const { return bitmap_; }

 private:
  HBITMAP bitmap_;
};

// Selects an object into a DC and puts the one it replaced back.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  ~Selection() {
    if (old_ && old_ != HGDI_ERROR) SelectObject(dc_, old_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

constexpr DWORD kCopyWithLayers = SRCCOPY | CAPTUREBLT;

}  // namespace

std::optional<Rect> GdiScreen::monitor_at(host::Point point) {
  HMONITOR monitor = MonitorFromPoint(POINT{point.x, point.y}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
  return Rect{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
}

std::vector<uint8_t> GdiScreen::copy_bgrx(const Rect& area) {
  const int w = area.right - area.left, h = area.bottom - area.top;
  if (w <= 0 || h <= 0) return {};
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  ScreenDc screen;
  if (!screen.get()) return pixels;
  MemoryDc memory(screen.get());
  Bitmap bitmap(screen.get(), w, h);
  if (!memory.get() || !bitmap.get()) return pixels;
  {
    Selection selected(memory.get(), bitmap.get());
    // A failed copy leaves the bitmap as it is: black, or part of the screen.
    if (!BitBlt(memory.get(), 0, 0, w, h, screen.get(), area.left, area.top, kCopyWithLayers)) (void)GetLastError();
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // rows top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Read after the bitmap is deselected: GetDIBits wants it out of any DC.
  (void)GetDIBits(memory.get(), bitmap.get(), 0, static_cast<UINT>(h), pixels.data(), &info, DIB_RGB_COLORS);
  return pixels;
}

}  // namespace platform::win32
