#pragma once
#include <functional>

#include "host/result.h"

namespace platform::win32::webview2 {

// Dispatches the thread's messages until `done` holds: the runtime answers
// through them, and the program's own tasks go on running meanwhile. A quit
// message ends the wait with an error and is posted again for the outer loop.
host::Status pump_until(const std::function<bool()>& done);

}  // namespace platform::win32::webview2
