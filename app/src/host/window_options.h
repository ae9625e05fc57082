#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/geometry.h"

namespace host {

// A picture a window shows as its own content, beneath its page, from the
// moment it is on the screen: one picture pixel to one physical pixel from
// the window's top-left corner. The page may come late and draw over it
// through a transparent background.
struct Backdrop {
  uint32_t width = 0;
  uint32_t height = 0;
  std::shared_ptr<const std::vector<uint8_t>> rgba;  // rows top-down, width × height × 4 bytes
};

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
  // Painted by the window itself under its page; the page's own background
  // starts transparent. None: the window has no content of its own.
  std::optional<Backdrop> backdrop;
  // Escape closes the window (as close() does) until its page has loaded,
  // while no script of the page could hear the key.
  bool escape_closes_while_loading = false;
  bool focused = true;    // window and web view take focus at creation
  bool focusable = true;  // the window may take focus later
};

}  // namespace host
