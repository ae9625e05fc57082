#pragma once
// Child processes on Windows: CreateProcessW of the full path, without a
// window, the standard handles passed as the only inherited handles
// (PROC_THREAD_ATTRIBUTE_HANDLE_LIST), this end of every pipe not inheritable.
// Children that end with the program go into one job object that kills its
// processes when the program's handle to it closes.
#include <string>
#include <vector>

#include "platform/process.h"

namespace platform::win32 {

class Win32Processes final : public Processes {
 public:
  host::Result<std::unique_ptr<Child>> spawn(const ProcessSpec& spec) override;
};

// The command line that gives the program exactly these arguments when the C
// runtime (or CommandLineToArgvW) splits it: the program's quoted path first.
std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& args);

}  // namespace platform::win32
