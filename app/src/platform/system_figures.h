#pragma once
// The figures of the system ring: processor times, memory load, power.
#include <cstdint>
#include <optional>

namespace platform {

// Since the system started, in 100-nanosecond units; kernel includes idle.
struct CpuTimes {
  uint64_t idle = 0;
  uint64_t kernel = 0;
  uint64_t user = 0;
};

// The system's power status in the system's own codes: ac_line 0 (off line),
// 1 (on line) or 255 (unknown); battery_flag 128 when there is no system
// battery, 255 when its state is unknown; battery_percent 0..100 or 255.
struct PowerStatus {
  uint8_t ac_line = 255;
  uint8_t battery_flag = 255;
  uint8_t battery_percent = 255;
};

class SystemFigures {
 public:
  virtual ~SystemFigures() = default;
  // Each is none when the system cannot tell.
  virtual std::optional<CpuTimes> cpu_times() = 0;
  virtual std::optional<uint32_t> memory_load() = 0;  // percent in use
  virtual std::optional<PowerStatus> power_status() = 0;
};

}  // namespace platform
