#pragma once
#include "host/backend.h"
#include "platform/platform.h"

namespace pelmoran {

// The whole life of the process: builds the application on `backend` and runs
// its event loop. Returns the exit code.
int run_app(host::Backend& backend, platform::Platform& platform);

}  // namespace pelmoran
