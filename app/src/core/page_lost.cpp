/*
 * Logs a lost page with its window label and reason, then hands the main or editor window to its
 * own reset handler.
 */
#include "core/page_lost.h"

#include "log/log.h"
#include "mascot/mascot.h"
#include "shot/capture.h"

namespace pelmoran {

void on_page_lost(host::App& app, const std::string& label, const std::string& why) {
  write_log("WARN", "sayfa süreci bitti (" + label + "): " + why);
  if (label == "main") on_main_page_lost(app);
  if (label == "editor") on_editor_page_lost(app);
}

}  // namespace pelmoran
