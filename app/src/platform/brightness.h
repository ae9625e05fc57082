#pragma once
// What the brightness worker needs of the system: the panel's helper (a
// long-lived process that answers one line for each request line), and the
// external monitors reached over DDC/CI.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/result.h"

namespace platform {

struct LineRead {
  enum class Kind { line, end, timeout };
  Kind kind = Kind::end;
  std::string bytes;  // the line as read, its line feed included when there was one
};

// One running helper.
class PanelHelper {
 public:
  virtual ~PanelHelper() = default;  // closes its input; the helper ends by itself
  // Sends one request line (a line feed is added).
  virtual host::Status send(const std::string& request) = 0;
  // Reads one answer line, waiting at most `bound`.
  virtual host::Result<LineRead> read_line(std::chrono::milliseconds bound) = 0;
  // Ends the helper at once.
  virtual void kill() = 0;
};

// One physical monitor's brightness as the monitor reported it; none when it
// could not be read.
struct MonitorBrightness {
  uint32_t minimum = 0;
  uint32_t current = 0;
  uint32_t maximum = 0;
};

// What the worker's thread holds while it runs: on Windows its place in the
// multithreaded COM apartment, left again when the object goes.
class WorkerThreadScope {
 public:
  virtual ~WorkerThreadScope() = default;
};

class Brightness {
 public:
  virtual ~Brightness() = default;
  // Prepares the calling thread (the worker's) for the calls below; null when
  // it needs nothing.
  virtual std::unique_ptr<WorkerThreadScope> enter_worker_thread() = 0;
  // Starts the panel's helper with these arguments.
  virtual host::Result<std::unique_ptr<PanelHelper>> start_helper(const std::vector<std::string>& args) = 0;
  // Releases the monitors of the previous call and lists the physical
  // monitors again, in the system's order, each with its reading.
  virtual std::vector<std::optional<MonitorBrightness>> enumerate_monitors() = 0;
  // Sets the brightness of the monitor at `index` of the last enumeration.
  virtual host::Status set_monitor(size_t index, uint32_t value) = 0;
};

}  // namespace platform
