/*
 * Appends bytes to a file, creating it when absent, and formats a time as local time through
 * strftime.
 */
#include "platform/files.h"

#include <windows.h>

#include "platform/win32/handle.h"

namespace platform {

bool append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  win32::Handle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  // Success needs both a successful call and every byte written, so a partial write returns false.
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::string format_local_time(std::time_t when, const char* format) {
  std::tm tm{};
  localtime_s(&tm, &when);
  char buf[128];
  size_t n = std::strftime(buf, sizeof buf, format, &tm);
  // strftime returns 0 when the text does not fit in 128 bytes, giving an empty string.
  return std::string(buf, n);
}

}  // namespace platform
