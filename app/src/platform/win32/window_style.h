#pragma once
#include <windows.h>

#include "host/window_options.h"

namespace platform::win32 {

struct WindowStyle {
  DWORD style = 0;
  DWORD ex_style = 0;
};

// The styles a window is created with. Visibility is not among them: the
// window is shown after creation, without activation when it must not take
// focus.
WindowStyle style_for(const host::WindowOptions& options);

}  // namespace platform::win32
