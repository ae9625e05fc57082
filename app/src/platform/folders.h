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
  // The folder of the program's executable, where its helper programs lie.
  virtual std::optional<std::filesystem::path> resource_dir() = 0;
  // The folder of the system's own programs (System32, /usr/bin).
  virtual std::optional<std::filesystem::path> system_programs() = 0;
};

// What the system's program files end in: ".exe" on Windows, nothing elsewhere.
#ifdef _WIN32
inline constexpr const char* kProgramSuffix = ".exe";
#else
inline constexpr const char* kProgramSuffix = "";
#endif

}  // namespace platform
