#pragma once
// The pages built into the executable, stored brotli-compressed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct EmbeddedAsset {
  const char* path;
  const char* mime;
  const unsigned char* data;  // brotli stream
  size_t size;
};

extern const EmbeddedAsset kEmbeddedAssets[];
extern const size_t kEmbeddedAssetCount;
extern const EmbeddedAsset kPageInterfaceScript;

struct Asset {
  std::string mime;
  std::string bytes;
};

// The decompressed asset served under `path` ("/index.html"); none for a path
// outside the table. A query or fragment after the path is ignored.
std::optional<Asset> find_asset(std::string_view path);

// The script every page gets before its own scripts.
std::string page_interface_script();

// Decompresses a brotli stream; none when it is corrupt.
std::optional<std::string> brotli_decompress(const unsigned char* data, size_t size);

}  // namespace host

namespace host {
// What a window's page gets before its own scripts: its label, then the page
// interface script.
std::string page_bootstrap_script(const std::string& label);
}  // namespace host
