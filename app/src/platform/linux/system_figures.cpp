/*
 * Reads CPU times, memory load and power state from the proc and sysfs files under a chosen root,
 * and turns them into the figures the SystemFigures interface returns. Each call opens its files
 * afresh and keeps no state beyond the root, so calls may come in any order. cpu_times and
 * memory_load give an empty optional on a missing or malformed file, while power_status falls back
 * to default figures.
 */
#include "platform/linux/system_figures.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace platform::linux_desktop {

namespace {

// The first whitespace-separated word of the file; empty when the file cannot be opened or holds
// only white space.
std::optional<std::string> read_word(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string word;
  if (!(in >> word)) return std::nullopt;
  return word;
}

std::optional<uint64_t> read_unsigned(const std::filesystem::path& file) {
  auto word = read_word(file);
  // Only plain digits pass, so a sign is refused before stoull, which would wrap "-1" around;
  // stoull still throws on values past 2^64−1, caught below.
  if (!word || word->empty() || !std::all_of(word->begin(), word->end(), ::isdigit)) return std::nullopt;
  try {
    return std::stoull(*word);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<CpuTimes> LinuxSystemFigures::cpu_times() {
  std::ifstream in(root_ / "proc/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  std::istringstream fields(line);
  std::string label;
  fields >> label;
  if (label != "cpu") return std::nullopt;
  // user nice system idle iowait irq softirq steal, in clock ticks
  uint64_t t[8] = {};
  // The first four fields are required; iowait to steal stay zero when the line ends early.
  for (int i = 0; i < 4; ++i) {
    if (!(fields >> t[i])) return std::nullopt;
  }
  for (int i = 4; i < 8; ++i) {
    if (!(fields >> t[i])) break;
  }
  long hz = ::sysconf(_SC_CLK_TCK);
  if (hz <= 0) hz = 100;
  // With hz 100, 10,000,000 / 100 = 100,000 units of 100 ns per tick, that is 10 ms.
  const uint64_t unit = 10'000'000 / static_cast<uint64_t>(hz);  // 100 ns units per tick
  const uint64_t idle = t[3] + t[4];
  const uint64_t system = t[2] + t[5] + t[6] + t[7];
  const uint64_t user = t[0] + t[1];
  // The second figure counts idle inside system time, so it is never below the first.
  return CpuTimes{idle * unit, (system + idle) * unit, user * unit};
}

std::optional<uint32_t> LinuxSystemFigures::memory_load() {
  std::ifstream in(root_ / "proc/meminfo");
  std::string key;
  uint64_t value = 0;
  std::string unit;
  std::optional<uint64_t> total, available;
  while (in >> key >> value) {
    std::getline(in, unit);
    if (key == "MemTotal:") total = value;
    if (key == "MemAvailable:") available = value;
  }
  if (!total || !available || *total == 0 || *available > *total) return std::nullopt;
  // Percent in use, rounded half up: total 8,000,000 kB and available 3,000,000 give (5,000,000 ×
  // 100 + 4,000,000) / 8,000,000 = 63.
  return static_cast<uint32_t>(((*total - *available) * 100 + *total / 2) / *total);
}

std::optional<PowerStatus> LinuxSystemFigures::power_status() {
  std::error_code ec;
  std::vector<std::filesystem::path> supplies;
  for (const auto& entry : std::filesystem::directory_iterator(root_ / "sys/class/power_supply", ec)) {
    supplies.push_back(entry.path());
  }
  // Sorted so that, among several batteries, the first by path is the one reported.
  std::sort(supplies.begin(), supplies.end());
  PowerStatus status;
  status.battery_flag = 128;  // no system battery until one is found
  std::optional<bool> mains;
  std::optional<std::string> battery_state;
  for (const auto& dir : supplies) {
    const auto type = read_word(dir / "type");
    if (type == "Mains") {
      // Any mains supply reading 1 makes mains true; one reading only other values gives false; an
      // unreadable online file leaves mains unset.
      if (auto online = read_unsigned(dir / "online")) mains = mains.value_or(false) || *online == 1;
    } else if (type == "Battery" && !battery_state && read_word(dir / "scope") != "Device") {
      auto capacity = read_unsigned(dir / "capacity");
      battery_state = read_word(dir / "status").value_or("Unknown");
      // Flag 0 with a readable capacity, 255 without; the percent is capped at 255 to fit its
      // byte.
      status.battery_flag = capacity ? 0 : 255;
      status.battery_percent = capacity ? static_cast<uint8_t>(std::min<uint64_t>(*capacity, 255)) : 255;
    }
  }
  if (mains) {
    status.ac_line = *mains ? 1 : 0;
  } else if (battery_state) {
    status.ac_line = *battery_state == "Discharging" ? 0 : 1;
  } else {
    status.ac_line = 1;  // no battery and no supply reported: a desktop on mains
  }
  return status;
}

}  // namespace platform::linux_desktop
