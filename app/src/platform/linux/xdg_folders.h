#pragma once
// The user's folders after the XDG base and user-directory rules.
#include "platform/folders.h"

namespace platform::linux_desktop {

class XdgFolders final : public Folders {
 public:
  std::optional<std::filesystem::path> local_app_data() override;  // $XDG_DATA_HOME, ~/.local/share
  std::optional<std::filesystem::path> documents() override;
  std::optional<std::filesystem::path> pictures() override;
  std::optional<std::filesystem::path> desktop() override;
  std::filesystem::path temp() override;
  std::optional<std::filesystem::path> resource_dir() override;
  std::optional<std::filesystem::path> system_programs() override;
};

}  // namespace platform::linux_desktop
