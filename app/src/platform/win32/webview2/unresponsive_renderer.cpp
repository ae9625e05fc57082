/*
 * Counts a renderer as lost once its reports span the grace time with no report-free gap as long
 * as the grace.
 */
#include "platform/win32/webview2/unresponsive_renderer.h"

namespace platform::win32::webview2 {

bool UnresponsiveRenderer::reported(TimePoint now) {
  if (!since_ || now - last_ >= grace_) since_ = now;
  last_ = now;
  // With a 10 s grace, reports at 0, 4, 8 and 12 s give true only at 12 s. A report 10 s after the
  // last one starts a new spell instead.
  if (now - *since_ < grace_) return false;
  since_.reset();
  return true;
}

}  // namespace platform::win32::webview2
