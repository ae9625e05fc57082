#pragma once
#include <optional>
#include <string>

#include "host/geometry.h"

namespace host {

// Everything a window is created with. The defaults are those of an ordinary
// decorated window; the program's windows override most of them.
struct WindowOptions {
  std::string label;
  std::string page;  // asset path without the leading slash, e.g. "index.html"
  std::string title;
  Extent size{Unit::logical, 800, 600};
  std::optional<Extent> min_size;
  std::optional<Position> position;  // none: the system places it
  bool center = false;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  bool decorations = true;
  bool transparent = false;  // window and web-view background
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool visible = true;
  // Created hidden, the window is still put on the screen unseen until its
  // first show: its page loads and draws as in a shown window, and show()
  // brings up what it has drawn instead of an empty window.
  bool draw_hidden = false;
  bool focused = true;    // window and web view take focus at creation
  bool focusable = true;  // the window may take focus later
};

}  // namespace host
