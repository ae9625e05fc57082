#pragma once
// Opens files, addresses and folders with the desktop's default handlers
// (GIO's associations, then xdg-open), never through a command shell.
#include "platform/shell.h"

namespace platform::linux_desktop {

class SystemShell final : public Shell {
 public:
  host::Status open_text_file(const std::filesystem::path& file) override;
  host::Status open_url(const std::string& url) override;
  host::Status open_folder(const std::filesystem::path& folder) override;
  host::Status move_to_trash(const std::filesystem::path& file) override;
};

}  // namespace platform::linux_desktop
