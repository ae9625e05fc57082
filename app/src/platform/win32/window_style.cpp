#include "platform/win32/window_style.h"

namespace platform::win32 {

WindowStyle style_for(const host::WindowOptions& o) {
  WindowStyle s;
  // An undecorated window keeps WS_THICKFRAME when resizable so the system's
  // sizing loop works; WM_NCCALCSIZE then gives it no visible frame.
  s.style = o.decorations ? WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU : WS_POPUP;
  // A window with a picture of its own paints it beneath its page as well,
  // where the page's transparent background lets it through.
  if (!o.backdrop) s.style |= WS_CLIPCHILDREN;
  if (o.resizable) s.style |= WS_THICKFRAME;
  if (o.minimizable) s.style |= WS_MINIMIZEBOX;
  if (o.maximizable && o.resizable) s.style |= WS_MAXIMIZEBOX;

  if (o.always_on_top) s.ex_style |= WS_EX_TOPMOST;
  if (o.skip_taskbar) s.ex_style |= WS_EX_TOOLWINDOW;
  // A transparent window has no surface of its own for the system to keep:
  // the page's pixels, transparent ones included, are all that is drawn.
  // Only possible at creation.
  if (o.transparent) s.ex_style |= WS_EX_NOREDIRECTIONBITMAP;
  if (!o.focusable) s.ex_style |= WS_EX_NOACTIVATE;
  return s;
}

}  // namespace platform::win32
