#pragma once
#include <filesystem>
#include <optional>

namespace platform {

// The user's well-known folders; none when the system cannot resolve one.
class Folders {
 public:
  virtual ~Folders() = default;
  virtual std::optional<std::filesystem::path> local_app_data() = 0;
  virtual std::optional<std::filesystem::path> documents() = 0;
  virtual std::optional<std::filesystem::path> pictures() = 0;
  virtual std::optional<std::filesystem::path> desktop() = 0;
  virtual std::filesystem::path temp() = 0;
};

}  // namespace platform
