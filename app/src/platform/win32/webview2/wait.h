#pragma once
#include <chrono>
#include <functional>

#include "host/result.h"

namespace platform::win32::webview2 {

// The error of a wait that the program's end cut short.
inline constexpr char kProgramEnding[] = "the program is ending";

// Dispatches the thread's messages until `done` holds: the runtime answers
// through them, and the program's own tasks go on running meanwhile. A quit
// message ends the wait with an error and is posted again for the outer loop.
host::Status pump_until(const std::function<bool()>& done);

// The same for a while: the thread serves its messages until the time is up.
host::Status pump_for(std::chrono::milliseconds time);

}  // namespace platform::win32::webview2
