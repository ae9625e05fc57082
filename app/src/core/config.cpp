/*
 * Builds the compiled-in configuration from the identity constants and a single main window.
 */
#include "core/config.h"

namespace pelmoran {

host::AppConfig app_config() {
  host::WindowOptions main;
  main.label = "main";
  main.page = "index.html";
  main.title = "Pelmoran";
  // A 62 by 62 logical-pixel window with no frame, transparent, kept on top and out of the
  // taskbar.
  main.size = {host::Unit::logical, 62, 62};
  main.resizable = false;
  main.minimizable = false;
  main.maximizable = false;
  main.closable = true;
  main.decorations = false;
  main.transparent = true;
  main.always_on_top = true;
  main.skip_taskbar = true;
  main.shadow = false;
  // It is created hidden and without focus.
  main.visible = false;
  main.focused = false;
  main.focusable = true;
  return host::AppConfig{kIdentifier, kProductName, kVersion, {main}};
}

}  // namespace pelmoran
