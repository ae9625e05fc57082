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

std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return ec;
}

void move_large_log_aside(const std::filesystem::path& log, const RenameFile& rename) {
  std::error_code ec;
  auto size = std::filesystem::file_size(log, ec);
  if (ec || size <= kLogRotateBytes) return;
  auto old = log;
  old.replace_extension(".old.log");
  // Only a file system that will not rename over an existing file makes the
  // older copy give way. Any other failure (the log held open by a program
  // that does not share deleting) keeps both: removing the older copy then
  // would lose it without moving the log.
  if (rename(log, old) != std::errc::file_exists) return;
  std::filesystem::remove(old, ec);
  (void)rename(log, old);
}

}  // namespace pelmoran
