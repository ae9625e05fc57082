#pragma once
// System figures from lists: each call takes the next entry, and the last
// entry repeats. An empty list, or a none entry, is a failed reading.
#include <mutex>
#include <optional>
#include <vector>

#include "platform/system_figures.h"

namespace platform::fake {

class FakeSystemFigures final : public SystemFigures {
 public:
  std::vector<std::optional<CpuTimes>> cpu;
  std::vector<std::optional<uint32_t>> memory;
  std::vector<std::optional<PowerStatus>> power;

  std::optional<CpuTimes> cpu_times() override { return next(cpu, cpu_at_); }
  std::optional<uint32_t> memory_load() override { return next(memory, memory_at_); }
  std::optional<PowerStatus> power_status() override { return next(power, power_at_); }

 private:
  template <class T>
  std::optional<T> next(const std::vector<std::optional<T>>& list, size_t& at) {
    std::lock_guard lock(mutex_);
    if (list.empty()) return std::nullopt;
    const auto& value = list[std::min(at, list.size() - 1)];
    ++at;
    return value;
  }
  std::mutex mutex_;
  size_t cpu_at_ = 0, memory_at_ = 0, power_at_ = 0;
};

}  // namespace platform::fake
