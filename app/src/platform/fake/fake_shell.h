#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace platform::fake {

class FakeShell final : public Shell {
 public:
  std::vector<std::string> opened;                // "text <path>", "url <url>", "folder <path>"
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
  // Takes the file out of its folder and keeps its bytes, as a bin would.
  host::Status move_to_trash(const std::filesystem::path& file) override {
    if (auto it = failures.find("move_to_trash"); it != failures.end()) return host::fail(it->second);
    std::ifstream in(file, std::ios::binary);
    if (in) {
      trashed[file.string()] = std::string(std::istreambuf_iterator<char>(in), {});
      in.close();
      std::filesystem::remove(file);
    }
    return {};
  }

  std::map<std::string, std::string> trashed;  // path -> the bytes it held
};

}  // namespace platform::fake
