#pragma once
#include "platform/shell.h"

namespace platform::win32 {

// Other programs started for the user: by their full path with quoted
// arguments, or through the shell's file associations; never through cmd.
class SystemShell final : public Shell {
 public:
  host::Status open_text_file(const std::filesystem::path& file) override;
  host::Status open_url(const std::string& url) override;
  host::Status open_folder(const std::filesystem::path& folder) override;
  host::Status move_to_trash(const std::filesystem::path& file) override;
};

}  // namespace platform::win32
