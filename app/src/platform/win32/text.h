#pragma once
// UTF-8 (the program's text) to UTF-16 (the system's) and back, and the
// system's description of an error code.
#include <windows.h>

#include <string>
#include <string_view>

#include "host/result.h"

namespace platform::win32 {

std::wstring widen(std::string_view utf8);

// What narrow does with ill-formed UTF-16 (a surrogate without its pair):
// text shows each such unit as U+FFFD; a name that must match the system's
// exactly (a device's) becomes "" as a whole.
enum class IllFormed { replace, empty };
std::string narrow(std::wstring_view utf16, IllFormed ill_formed = IllFormed::replace);

// "The system cannot find the file specified. (os error 2)"
std::string error_text(DWORD code);
// "Access is denied. (0x80070005)"; the code alone when the system has no
// description of it.
std::string hresult_text(HRESULT hr);
// "<what>: <error_text(GetLastError())>"
host::Error last_error(const std::string& what);

}  // namespace platform::win32
