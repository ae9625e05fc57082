#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  // The file is created when missing, and O_APPEND puts each write at its current end.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // This is a single write call: the result is true only when it took every byte.
  ssize_t written = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
  return written == static_cast<ssize_t>(bytes.size());
}

std::string format_local_time(std::time_t when, const char* format) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char buf[128];
  // strftime returns 0 when the text does not fit in 128 bytes, which gives an empty string.
  size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace platform
