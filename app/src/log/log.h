#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace pelmoran {

// The log file's path; none until setup sets it, and every line is dropped
// until then. Its lock is the innermost of the program: held only to copy the
// path, never while another lock is taken.
struct LogPath {
  std::mutex lock;
  std::optional<std::filesystem::path> path;
};
extern LogPath LOG_PATH;

void set_log_path(const std::filesystem::path& path);
std::optional<std::filesystem::path> log_path();

// Appends "TIME [LEVEL] TEXT\n" to the log; never fails towards the caller.
void write_log(std::string_view level, std::string_view text);

// At start: a log larger than this many bytes is moved aside.
inline constexpr std::uintmax_t kLogRotateBytes = 524288;

// Renames a file, replacing one of the new name, as the standard library
// does it; the error, or none.
using RenameFile = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;
std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves `log` to "<stem>.old.log" in the same folder when it is larger than
// kLogRotateBytes, replacing an older one. When the rename fails, the log
// goes on in the old file.
void move_large_log_aside(const std::filesystem::path& log, const RenameFile& rename = rename_file);

}  // namespace pelmoran
