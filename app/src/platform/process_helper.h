#pragma once
// A panel helper that is a child process: request lines go to its standard
// input, answer lines come from its standard output.
#include <memory>
#include <string>

#include "platform/brightness.h"
#include "platform/process.h"

namespace platform {

class ProcessHelper final : public PanelHelper {
 public:
  // Lines longer than this are no answer: the read fails.
  static constexpr size_t kBufferSize = 8192;

  explicit ProcessHelper(std::unique_ptr<Child> child) : child_(std::move(child)) {}
  ~ProcessHelper() override;

  host::Status send(const std::string& request) override;
  host::Result<LineRead> read_line(std::chrono::milliseconds bound) override;
  void kill() override;

 private:
  std::unique_ptr<Child> child_;
  std::string buffer_;  // read, not yet handed out
};

// Starts `program` with `args`, its input and output piped, its errors to
// the null device.
host::Result<std::unique_ptr<PanelHelper>> start_process_helper(Processes& processes,
                                                                const std::filesystem::path& program,
                                                                const std::vector<std::string>& args);

}  // namespace platform
