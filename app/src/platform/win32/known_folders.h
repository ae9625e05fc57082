#pragma once
#include <windows.h>
#include <shtypes.h>

#include "platform/folders.h"

namespace platform::win32 {

// A folder of the shell's known-folder store; none when it does not resolve.
std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id);

// The user's folders from the shell's known-folder store.
class KnownFolders final : public Folders {
 public:
  std::optional<std::filesystem::path> local_app_data() override;
  std::optional<std::filesystem::path> documents() override;
  std::optional<std::filesystem::path> pictures() override;
  std::optional<std::filesystem::path> desktop() override;
  std::filesystem::path temp() override;
  std::optional<std::filesystem::path> resource_dir() override;
  std::optional<std::filesystem::path> system_programs() override;
};

}  // namespace platform::win32
