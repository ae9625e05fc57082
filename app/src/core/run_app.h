#pragma once
#include "host/backend.h"
#include "platform/platform.h"

namespace pelmoran {

// The whole life of the process: builds the application on `backend` and runs
// its event loop. Returns only when another instance already runs; otherwise
// it ends the process with the loop's exit code.
int run_app(host::Backend& backend, platform::Platform& platform);

}  // namespace pelmoran
