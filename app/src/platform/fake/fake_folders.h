/*
 * Hands back whichever paths the test stored, with no lookup or check; an unset optional field
 * makes its folder report no path.
 */
#pragma once
#include <filesystem>
#include <optional>

#include "platform/folders.h"

namespace platform::fake {

// Folders chosen by the test; a missing one is "cannot be resolved".
class FakeFolders final : public Folders {
 public:
  std::optional<std::filesystem::path> app_data, docs, pics, desk;
  // Not optional, so temp() always returns a path, an empty one unless the test sets it.
  std::filesystem::path tmp;
  std::optional<std::filesystem::path> resources, programs;

  std::optional<std::filesystem::path> local_app_data() override { return app_data; }
  std::optional<std::filesystem::path> documents() override { return docs; }
  std::optional<std::filesystem::path> pictures() override { return pics; }
  std::optional<std::filesystem::path> desktop() override { return desk; }
  std::filesystem::path temp() override { return tmp; }
  std::optional<std::filesystem::path> resource_dir() override { return resources; }
  std::optional<std::filesystem::path> system_programs() override { return programs; }
};

}  // namespace platform::fake
