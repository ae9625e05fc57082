#pragma once
// The panel's helper is Windows PowerShell from the system folder; external
// monitors are driven over DDC/CI through the Monitor Configuration API.
#include <windows.h>

#include <physicalmonitorenumerationapi.h>

#include <filesystem>
#include <vector>

#include "platform/brightness.h"
#include "platform/process.h"

namespace platform::win32 {

// <system folder>\WindowsPowerShell\v1.0\powershell.exe
host::Result<std::filesystem::path> powershell_path();

class Win32Brightness final : public Brightness {
 public:
  explicit Win32Brightness(Processes& processes) : processes_(processes) {}
  ~Win32Brightness() override;

  // The worker joins the multithreaded apartment, as every thread that may
  // call COM does; a thread already in an apartment keeps it.
  std::unique_ptr<WorkerThreadScope> enter_worker_thread() override;
  host::Result<std::unique_ptr<PanelHelper>> start_helper(const std::vector<std::string>& args) override;
  std::vector<std::optional<MonitorBrightness>> enumerate_monitors() override;
  host::Status set_monitor(size_t index, uint32_t value) override;

 private:
  void release();
  Processes& processes_;
  std::vector<PHYSICAL_MONITOR> monitors_;
};

}  // namespace platform::win32
