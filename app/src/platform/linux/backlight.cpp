/*
 * Serves the panel helper's line protocol inside the program by reading and writing the backlight
 * files under root_. send works out one answer and stores it in answer_, and read_line hands that
 * answer out once, so each request is meant to be followed by one read. After kill, every send
 * fails and every read reports the end.
 */
#include "platform/linux/backlight.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <vector>

namespace platform::linux_desktop {

namespace {

// Only the first whitespace-separated token is read, and all of it must be a decimal number:
// "12\n" gives 12, while "12x", an empty file or a missing file gives none.
std::optional<uint64_t> read_number(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text;
  if (!(in >> text)) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool write_file(const std::filesystem::path& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

}  // namespace

// The entries are sorted so that the same device is chosen on every call, and a missing folder
// leaves dirs empty. A device whose files cannot be read, or whose max is zero, is skipped, so max
// is never zero where send divides by it.
std::optional<BacklightHelper::Device> BacklightHelper::first_device() const {
  std::error_code ec;
  std::vector<std::filesystem::path> dirs;
  for (const auto& entry : std::filesystem::directory_iterator(root_ / "sys/class/backlight", ec)) {
    dirs.push_back(entry.path());
  }
  std::sort(dirs.begin(), dirs.end());
  for (const auto& dir : dirs) {
    auto brightness = read_number(dir / "brightness");
    auto max = read_number(dir / "max_brightness");
    if (brightness && max && *max > 0) return Device{dir, *brightness, *max};
  }
  return std::nullopt;
}

void BacklightHelper::set(uint32_t percent) {
  auto device = first_device();
  if (!device) return;
  // The percent is capped at 100 and rounded to the nearest raw step: 50% of a max of 255 gives
  // (12750 + 50) / 100 = 128.
  const uint64_t value = (std::min<uint64_t>(percent, 100) * device->max + 50) / 100;
  if (write_file(device->dir / "brightness", std::to_string(value))) return;
  // The fallback is tried only when the direct write fails and only when one was given; its status
  // is dropped.
  if (fallback_) (void)fallback_(device->dir.filename().string(), static_cast<uint32_t>(value));
}

host::Status BacklightHelper::send(const std::string& request) {
  if (ended_) return host::fail("the helper has ended");
  if (request == "g") {
    auto device = first_device();
    // The result is rounded to the nearest percent: 128 of 255 gives (12800 + 127) / 255 = 50. It
    // is capped at 100 for a brightness above max.
    const int64_t percent =
        device ? static_cast<int64_t>(std::min<uint64_t>((device->brightness * 100 + device->max / 2) / device->max, 100))
               : -1;
    answer_ = std::to_string(percent) + "\n";
    return {};
  }
  uint32_t percent = 0;
  auto [end, ec] = std::from_chars(request.data(), request.data() + request.size(), percent);
  // Text that is not wholly an unsigned number, or that overflows 32 bits, changes nothing but is
  // still answered with ok.
  if (ec == std::errc() && end == request.data() + request.size()) set(percent);
  answer_ = "ok\n";
  return {};
}

host::Result<LineRead> BacklightHelper::read_line(std::chrono::milliseconds) {
  if (ended_) return LineRead{LineRead::Kind::end, {}};
  // The bound is not used: when no answer is stored, the read reports a timeout at once.
  if (!answer_) return LineRead{LineRead::Kind::timeout, {}};
  return LineRead{LineRead::Kind::line, *std::exchange(answer_, std::nullopt)};
}

}  // namespace platform::linux_desktop
