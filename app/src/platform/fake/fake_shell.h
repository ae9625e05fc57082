#pragma once
#include <map>
#include <system_error>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace platform::fake {

class FakeShell final : public Shell {
 public:
  std::vector<std::string> opened;                // "text <path>"
  std::map<std::string, std::string> failures;    // operation -> error text

  host::Status open_text_file(const std::filesystem::path& file) override {
    if (auto it = failures.find("open_text_file"); it != failures.end()) return host::fail(it->second);
    opened.push_back("text " + file.string());
    return {};
  }
  host::Status open_url(const std::string& url) override {
    if (auto it = failures.find("open_url"); it != failures.end()) return host::fail(it->second);
    opened.push_back("url " + url);
    return {};
  }
  // As the system's: only a folder that exists is shown.
  host::Status open_folder(const std::filesystem::path& folder) override {
    if (auto it = failures.find("open_folder"); it != failures.end()) return host::fail(it->second);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return host::fail("not a folder: " + folder.string());
    opened.push_back("folder " + folder.string());
    return {};
  }
};

}  // namespace platform::fake
