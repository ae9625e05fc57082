/*
 * Collects the system ring's figures from SystemFigures. Processor load is the share of non-idle
 * time between this call's times and the sample stored in CPU_SAMPLE, which every caller shares.
 * The first call, or a failed reading, gives 0. Memory load becomes a fraction, and the battery is
 * reported only when the power status looks usable.
 */
#include "controls/sys_stats.h"

#include <algorithm>

#include "base/f32.h"
#include "host/app.h"
#include "platform/platform.h"

namespace pelmoran {

CpuSampleSlot CPU_SAMPLE;

namespace {

// With a previous idle of 800 and total of 1000, and a current idle of 850 and total of 1200:
// d_total is 200, d_idle is 50, and the load is 1 - 50/200 = 0.75.
float cpu_load(platform::SystemFigures& figures) {
  const auto times = figures.cpu_times();
  // A failed read keeps the previous sample for the next call.
  if (!times) return 0;
  const CpuSample now{times->idle, times->kernel + times->user};
  float cpu = 0;
  {
    std::lock_guard lock(CPU_SAMPLE.lock);
    if (CPU_SAMPLE.sample && now.total > CPU_SAMPLE.sample->total) {
      const uint64_t d_total = now.total - CPU_SAMPLE.sample->total;
      const uint64_t d_idle = now.idle < CPU_SAMPLE.sample->idle ? 0 : now.idle - CPU_SAMPLE.sample->idle;
      cpu = 1.0f - static_cast<float>(d_idle) / static_cast<float>(d_total);
    }
    // The sample is stored even when no load was computed, so the next call measures from here.
    CPU_SAMPLE.sample = now;
  }
  return std::clamp(cpu, 0.0f, 1.0f);
}

}  // namespace

SysStats sys_stats(platform::SystemFigures& figures) {
  SysStats stats;
  stats.cpu = cpu_load(figures);
  // A memory load of 42 becomes 0.42.
  if (auto load = figures.memory_load()) stats.ram = static_cast<float>(*load) / 100.0f;
  if (auto power = figures.power_status()) {
    // A percent above 100 or a flag of 128 or 255 leaves the battery as none and charging as
    // false. Only ac_line 1 counts as charging.
    const bool usable = power->battery_percent <= 100 && power->battery_flag != 128 && power->battery_flag != 255;
    if (usable) {
      stats.battery = power->battery_percent;
      stats.charging = power->ac_line == 1;
    }
  }
  return stats;
}

host::Json to_json(const SysStats& stats) {
  host::Json out = host::Json::object();
  out["cpu"] = f32_json(stats.cpu);
  out["ram"] = f32_json(stats.ram);
  out["battery"] = stats.battery ? host::Json(*stats.battery) : host::Json();
  out["charging"] = stats.charging;
  return out;
}

std::vector<CommandSpec> sys_stats_commands() {
  return {
      command("sys_stats", Mode::task,
              [](CommandContext& ctx) -> Answer { return to_json(sys_stats(ctx.app->platform().figures)); }),
  };
}

}  // namespace pelmoran
