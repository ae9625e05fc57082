// dump_assets DIR: writes each embedded page asset under DIR at its path, and
// the page interface script as DIR/page-interface.js.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/assets.h"

// Exits with 2 on wrong usage and 1 on the first asset that cannot be written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir / "pages");
  // Returns the stream's state after writing, so a failure to open or to write reports false.
  auto write = [](const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
  };
  for (size_t i = 0; i < host::kEmbeddedAssetCount; ++i) {
    const char* path = host::kEmbeddedAssets[i].path;
    auto asset = host::find_asset(path);
    // Drops the asset path's first character before joining. An absolute path joined with / would
    // replace dir / "pages".
    const auto target = dir / "pages" / (path + 1);
    std::filesystem::create_directories(target.parent_path());
    // A missing asset or a failed write stops the dump at once.
    if (!asset || !write(target, asset->bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path);
      return 1;
    }
  }
  return write(dir / "page-interface.js", host::page_interface_script()) ? 0 : 1;
}
