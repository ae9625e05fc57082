#pragma once
// Child processes on Linux: posix_spawn of the full path with the three
// standard descriptors set explicitly and every other one closed.
#include "platform/process.h"

namespace platform::linux_desktop {

class LinuxProcesses final : public Processes {
 public:
  host::Result<std::unique_ptr<Child>> spawn(const ProcessSpec& spec) override;
};

}  // namespace platform::linux_desktop
