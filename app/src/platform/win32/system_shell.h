#pragma once
#include "platform/shell.h"

namespace platform::win32 {

class SystemShell final : public Shell {
 public:
  host::Status open_text_file(const std::filesystem::path& file) override;
};

}  // namespace platform::win32
