#include <gtest/gtest.h>

#include "platform/linux/backlight.h"
#include "platform/linux/system_figures.h"
#include "support/fixture.h"

namespace {

using namespace std::chrono_literals;
using test_support::read_file;
using test_support::write_file;

class LinuxFigures : public test_support::ProgramTest {
 protected:
  std::filesystem::path sys() { return root / "sys"; }
  platform::linux_desktop::LinuxSystemFigures figures_at_root{root};

  void supply(const std::string& name, std::map<std::string, std::string> entries) {
    for (const auto& [file, text] : entries) write_file(root / "sys/class/power_supply" / name / file, text + "\n");
  }
};

TEST_F(LinuxFigures, ProcessorTimesAndMemoryLoad) {
  EXPECT_FALSE(figures_at_root.cpu_times());
  EXPECT_FALSE(figures_at_root.memory_load());
  write_file(root / "proc/stat", "cpu  10 2 30 400 5 6 7 8 0 0\ncpu0 1 2 3 4\n");
  const uint64_t tick = 10'000'000 / static_cast<uint64_t>(sysconf(_SC_CLK_TCK));
  auto t = figures_at_root.cpu_times();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->idle, 405 * tick);
  EXPECT_EQ(t->kernel, (30 + 6 + 7 + 8 + 405) * tick);
  EXPECT_EQ(t->user, 12 * tick);
  write_file(root / "proc/meminfo", "MemTotal:       16000000 kB\nMemFree:  1 kB\nMemAvailable:   10080000 kB\n");
  EXPECT_EQ(figures_at_root.memory_load(), 37u);
  write_file(root / "proc/stat", "intr 1 2\n");
  EXPECT_FALSE(figures_at_root.cpu_times());
}

TEST_F(LinuxFigures, PowerSupplies) {
  auto p = figures_at_root.power_status();  // nothing at all: a desktop on mains
  ASSERT_TRUE(p);
  EXPECT_EQ(p->battery_flag, 128);
  supply("AC", {{"type", "Mains"}, {"online", "0"}});
  supply("hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}});  // a mouse
  supply("BAT0", {{"type", "Battery"}, {"capacity", "15"}, {"status", "Discharging"}});
  p = figures_at_root.power_status();
  EXPECT_EQ(p->ac_line, 0);
  EXPECT_EQ(p->battery_flag, 0);
  EXPECT_EQ(p->battery_percent, 15);
  supply("AC", {{"online", "1"}});
  EXPECT_EQ(figures_at_root.power_status()->ac_line, 1);
  std::filesystem::remove(root / "sys/class/power_supply/BAT0/capacity");
  EXPECT_EQ(figures_at_root.power_status()->battery_flag, 255);
}

TEST_F(LinuxFigures, BacklightSpeaksTheHelperProtocol) {
  std::vector<std::pair<std::string, uint32_t>> fallback;
  platform::linux_desktop::BacklightHelper helper(root, [&](const std::string& device, uint32_t value) {
    fallback.emplace_back(device, value);
    return host::Status();
  });
  auto ask = [&](const std::string& request) {
    EXPECT_TRUE(helper.send(request));
    auto line = helper.read_line(1s);
    return line ? line->bytes : "(failed)";
  };
  EXPECT_EQ(ask("g"), "-1\n");  // no device
  const auto dir = root / "sys/class/backlight/intel_backlight";
  write_file(dir / "max_brightness", "1200\n");
  write_file(dir / "brightness", "444\n");
  EXPECT_EQ(ask("g"), "37\n");
  EXPECT_EQ(ask("50"), "ok\n");
  EXPECT_EQ(read_file(dir / "brightness"), "600");
  EXPECT_EQ(ask("junk"), "ok\n");
  EXPECT_EQ(read_file(dir / "brightness"), "600");
  std::filesystem::permissions(dir / "brightness", std::filesystem::perms::owner_read);
  if (::access((dir / "brightness").c_str(), W_OK) != 0) {  // root writes anyway
    EXPECT_EQ(ask("100"), "ok\n");
    EXPECT_EQ(fallback, (std::vector<std::pair<std::string, uint32_t>>{{"intel_backlight", 1200}}));
  }
  EXPECT_EQ(helper.read_line(1s)->kind, platform::LineRead::Kind::timeout);  // nothing asked
  helper.kill();
  EXPECT_FALSE(helper.send("g"));
}

}  // namespace
