#pragma once
// The figures of the system ring: processor load since the previous call,
// memory load and the battery.
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "host/json.h"
#include "core/command.h"
#include "platform/system_figures.h"

namespace pelmoran {

struct CpuSample {
  uint64_t idle = 0;
  uint64_t total = 0;  // kernel + user
};

struct CpuSampleSlot {
  std::mutex lock;
  std::optional<CpuSample> sample;  // the previous successful reading
};
extern CpuSampleSlot CPU_SAMPLE;

struct SysStats {
  float cpu = 0;
  float ram = 0;
  std::optional<uint32_t> battery;
  bool charging = false;
};

SysStats sys_stats(platform::SystemFigures& figures);
// {"cpu":..,"ram":..,"battery":..,"charging":..}, in that order.
host::Json to_json(const SysStats& stats);

std::vector<CommandSpec> sys_stats_commands();

}  // namespace pelmoran
