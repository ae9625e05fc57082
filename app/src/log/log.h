#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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
// Moves `log` to "<stem>.old.log" in the same folder when it is larger than
// kLogRotateBytes, replacing an older one; failures are ignored.
void move_large_log_aside(const std::filesystem::path& log);

}  // namespace pelmoran
