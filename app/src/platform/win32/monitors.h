/*
 * Monitor queries: one monitor by handle, every monitor, or the primary one.
 */
#pragma once
#include <windows.h>

#include <optional>
#include <vector>

#include "host/geometry.h"

namespace platform::win32 {

std::optional<host::Monitor> describe_monitor(HMONITOR monitor);
std::vector<host::Monitor> all_monitors();
std::optional<host::Monitor> primary_monitor();

}  // namespace platform::win32
