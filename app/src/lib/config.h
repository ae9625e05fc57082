#pragma once
#include "host/app.h"

namespace pelmoran {

inline constexpr const char* kIdentifier = "com.pelmoran.toolbox";
inline constexpr const char* kProductName = "Pelmoran";
inline constexpr const char* kVersion = "1.2.0";

// The compiled-in configuration: identity and the main window.
host::AppConfig app_config();

}  // namespace pelmoran
