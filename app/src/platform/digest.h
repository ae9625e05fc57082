#pragma once
// SHA-256 of a file, from the system's cryptography library (BCrypt on
// Windows, OpenSSL's libcrypto elsewhere).
#include <filesystem>
#include <string>

#include "host/result.h"

namespace platform {

// 64 lower-case hexadecimal digits; the system's description on failure.
host::Result<std::string> sha256_file(const std::filesystem::path& path);

}  // namespace platform
