#pragma once
// The backend and services of the system the program was built for.
#include <memory>

#include "host/backend.h"
#include "platform/platform.h"

namespace platform {

std::unique_ptr<host::Backend> make_backend();
Platform& system_platform();

}  // namespace platform
