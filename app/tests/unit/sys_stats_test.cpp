#include <gtest/gtest.h>

#include "controls/sys_stats.h"
#include "support/fixture.h"

namespace {

using platform::CpuTimes;
using platform::PowerStatus;

class SysStats : public test_support::ProgramTest {
 protected:
  pelmoran::SysStats stats() { return pelmoran::sys_stats(figures); }
};

TEST_F(SysStats, CpuIsTheShareOfBusyTimeSinceThePreviousReading) {
  figures.cpu = {
      CpuTimes{100, 300, 100},  // first call: 0
      CpuTimes{150, 400, 200},  // 200 more, 50 of them idle: 0.75
      std::nullopt,             // failed: 0, the sample stays
      CpuTimes{250, 500, 300},  // against the second: 200 more, 100 idle: 0.5
      CpuTimes{260, 500, 300},  // total did not advance: 0, and replaces the sample
      CpuTimes{100, 600, 400},  // idle went back: all busy
      CpuTimes{300, 700, 400},  // more idle than time: clamped to 0
  };
  const std::vector<float> expected = {0.0f, 0.75f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(stats().cpu, expected[i]) << i;
  std::lock_guard lock(pelmoran::CPU_SAMPLE.lock);
  EXPECT_EQ(pelmoran::CPU_SAMPLE.sample->idle, 300u);
  EXPECT_EQ(pelmoran::CPU_SAMPLE.sample->total, 1100u);
}

TEST_F(SysStats, BatteryNeedsAUsableReading) {
  struct Case {
    std::optional<PowerStatus> power;
    std::optional<uint32_t> battery;
    bool charging;
  };
  const std::vector<Case> cases = {
      {PowerStatus{1, 0, 100}, 100, true},  // on mains, full
      {PowerStatus{0, 0, 15}, 15, false},   // on its battery
      {PowerStatus{1, 8, 40}, 40, true},
      {PowerStatus{255, 2, 40}, 40, false},  // mains state unknown
      {PowerStatus{1, 128, 100}, std::nullopt, false},  // no system battery
      {PowerStatus{1, 255, 50}, std::nullopt, false},   // unknown state
      {PowerStatus{1, 0, 255}, std::nullopt, false},    // unknown percentage
      {PowerStatus{1, 0, 101}, std::nullopt, false},
      {std::nullopt, std::nullopt, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    figures.power = {cases[i].power};
    auto s = pelmoran::sys_stats(figures);
    EXPECT_EQ(s.battery, cases[i].battery) << i;
    EXPECT_EQ(s.charging, cases[i].charging) << i;
  }
}

TEST_F(SysStats, TheAnswerIsCompactJsonInItsKeyOrder) {
  figures.cpu = {CpuTimes{1, 2, 3}};
  figures.memory = {37u};
  figures.power = {PowerStatus{1, 128, 255}};
  auto out = invoke("sys_stats", host::Json::object());
  ASSERT_EQ(out.ok, true);
  EXPECT_EQ(out.value.dump(), R"({"cpu":0.0,"ram":0.37,"battery":null,"charging":false})");

  figures.cpu = {CpuTimes{1, 2, 3}, CpuTimes{1, 4, 5}};  // 4 more, none idle
  figures.memory = {std::nullopt};
  figures.power = {PowerStatus{0, 0, 20}};
  out = invoke("sys_stats", host::Json::object());
  EXPECT_EQ(out.value.dump(), R"({"cpu":1.0,"ram":0.0,"battery":20,"charging":false})");
}

}  // namespace
