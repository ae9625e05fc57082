/*
 * Controls external monitor brightness on Windows. enumerate_monitors frees the handles from its
 * previous call, walks each display, and opens that display's physical monitors. It keeps their
 * handles in monitors_ and returns one reading per handle in the same order. set_monitor addresses
 * a monitor by that index, so an index holds only until the next enumeration. start_helper runs
 * Windows PowerShell from the system folder through the process helper.
 */
#include "platform/win32/brightness.h"

#include <highlevelmonitorconfigurationapi.h>

#include "platform/process_helper.h"
#include "platform/win32/com.h"
#include "platform/win32/text.h"

namespace platform::win32 {

host::Result<std::filesystem::path> powershell_path() {
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  // A result of MAX_PATH or more is the size the folder name would need; nothing usable was
  // copied.
  if (n == 0 || n >= MAX_PATH) return last_error("cannot find the system folder");
  return std::filesystem::path(std::wstring(folder, n)) / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
}

Win32Brightness::~Win32Brightness() { release(); }

namespace {

class Apartment final : public WorkerThreadScope {
 public:
  ComApartment apartment{COINIT_MULTITHREADED};
};

}  // namespace

std::unique_ptr<WorkerThreadScope> Win32Brightness::enter_worker_thread() { return std::make_unique<Apartment>(); }

host::Result<std::unique_ptr<PanelHelper>> Win32Brightness::start_helper(const std::vector<std::string>& args) {
  auto program = powershell_path();
  if (!program) return host::fail(program.error());
  return start_process_helper(processes_, *program, args);
}

void Win32Brightness::release() {
  // Every handle collected, from however many displays, is freed in a single call over the whole
  // array.
  if (!monitors_.empty()) DestroyPhysicalMonitors(static_cast<DWORD>(monitors_.size()), monitors_.data());
  monitors_.clear();
}

namespace {

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  reinterpret_cast<std::vector<HMONITOR>*>(list)->push_back(monitor);
  return TRUE;
}

}  // namespace

std::vector<std::optional<MonitorBrightness>> Win32Brightness::enumerate_monitors() {
  release();
  std::vector<HMONITOR> displays;
  EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&displays));
  std::vector<std::optional<MonitorBrightness>> readings;
  for (HMONITOR display : displays) {
    DWORD count = 0;
    // A display that reports no physical monitor, or fails to report, adds no reading and no
    // index.
    if (!GetNumberOfPhysicalMonitorsFromHMONITOR(display, &count) || count == 0) continue;
    std::vector<PHYSICAL_MONITOR> physical(count, PHYSICAL_MONITOR{});
    if (!GetPhysicalMonitorsFromHMONITOR(display, count, physical.data())) continue;
    for (const auto& m : physical) {
      DWORD minimum = 0, current = 0, maximum = 0;
      std::optional<MonitorBrightness> reading;
      if (GetMonitorBrightness(m.hPhysicalMonitor, &minimum, &current, &maximum)) {
        reading = MonitorBrightness{minimum, current, maximum};
      }
      // A monitor that does not answer the brightness query still gets an empty reading and keeps
      // its handle, so readings and monitors_ stay index for index.
      readings.push_back(reading);
      monitors_.push_back(m);
    }
  }
  return readings;
}

host::Status Win32Brightness::set_monitor(size_t index, uint32_t value) {
  if (index >= monitors_.size()) return host::fail("no such monitor");
  if (!SetMonitorBrightness(monitors_[index].hPhysicalMonitor, value)) {
    // The last error is turned into an HRESULT so hresult_text can describe it.
    return host::fail(hresult_text(HRESULT_FROM_WIN32(GetLastError())));
  }
  return {};
}

}  // namespace platform::win32
