#pragma once
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Appends bytes to a file in one write, creating it when missing. The file is
// opened only for this call and shared for reading, writing and deleting.
// False when it cannot be opened.
bool append_to_file(const std::filesystem::path& path, std::string_view bytes);

// strftime of the local time.
std::string format_local_time(std::time_t when, const char* format);

}  // namespace platform
