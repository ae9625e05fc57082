#pragma once
// Brightness on Linux: the panel through the backlight devices (written
// directly, or through logind's SetBrightness when the file is not writable)
// and external monitors over DDC/CI through libddcutil.
#include <filesystem>
#include <vector>

#include "platform/brightness.h"

namespace platform::linux_desktop {

class LinuxBrightness final : public Brightness {
 public:
  // `root` is "/" but for tests; logind is asked only for the real root.
  explicit LinuxBrightness(std::filesystem::path root) : root_(std::move(root)) {}
  ~LinuxBrightness() override;

  std::unique_ptr<WorkerThreadScope> enter_worker_thread() override { return nullptr; }
  host::Result<std::unique_ptr<PanelHelper>> start_helper(const std::vector<std::string>& args) override;
  std::vector<std::optional<MonitorBrightness>> enumerate_monitors() override;
  host::Status set_monitor(size_t index, uint32_t value) override;

 private:
  void release();
  std::filesystem::path root_;
  std::vector<void*> displays_;  // open libddcutil display handles
};

}  // namespace platform::linux_desktop
