#include "log/log.h"

#include <ctime>

#include "platform/files.h"

namespace pelmoran {

LogPath LOG_PATH;

void set_log_path(const std::filesystem::path& path) {
  std::lock_guard lock(LOG_PATH.lock);
  LOG_PATH.path = path;
}

std::optional<std::filesystem::path> log_path() {
  std::lock_guard lock(LOG_PATH.lock);
  return LOG_PATH.path;
}

void write_log(std::string_view level, std::string_view text) {
  auto path = log_path();
  if (!path) return;
  std::string line = platform::format_local_time(std::time(nullptr), "%Y-%m-%d %H:%M:%S");
  line.reserve(line.size() + level.size() + text.size() + 5);
  line += " [";
  line += level;
  line += "] ";
  line += text;
  line += '\n';
  platform::append_to_file(*path, line);
}

void move_large_log_aside(const std::filesystem::path& log) {
  std::error_code ec;
  auto size = std::filesystem::file_size(log, ec);
  if (ec || size <= kLogRotateBytes) return;
  auto old = log;
  old.replace_extension(".old.log");
  std::filesystem::rename(log, old, ec);
  if (ec) {
    // Some file systems refuse to rename over an existing file.
    std::filesystem::remove(old, ec);
    std::filesystem::rename(log, old, ec);
  }
}

}  // namespace pelmoran
