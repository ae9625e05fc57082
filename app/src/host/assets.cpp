/*
 * Serves the pages built into the executable by decompressing their brotli streams afresh on each
 * lookup. It also builds each window's bootstrap script: a global holding the window's label, then
 * the decompressed page interface script.
 */
#include "host/assets.h"

#include <brotli/decode.h>

#include <memory>

namespace host {

std::optional<std::string> brotli_decompress(const unsigned char* data, size_t size) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  size_t avail_in = size;
  const uint8_t* next_in = data;
  uint8_t buffer[16384];
  // Each pass decodes into the 16 KiB buffer and appends what was written. A result other than
  // success or "needs more output" ends the loop with none: all input was handed over at the
  // start, so "needs more input" means the stream was cut short.
  for (;;) {
    size_t avail_out = sizeof buffer;
    uint8_t* next_out = buffer;
    auto rc = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - avail_out);
    if (rc == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // error, or the stream ended early
  }
}

std::optional<Asset> find_asset(std::string_view path) {
  // "/index.html?v=2#top" is looked up as "/index.html".
  auto cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  for (size_t i = 0; i < kEmbeddedAssetCount; ++i) {
    const auto& a = kEmbeddedAssets[i];
    if (path == a.path) {
      auto bytes = brotli_decompress(a.data, a.size);
      if (!bytes) return std::nullopt;
      return Asset{a.mime, std::move(*bytes)};
    }
  }
  return std::nullopt;
}

std::string page_interface_script() {
  // A corrupt script yields an empty string rather than none.
  return brotli_decompress(kPageInterfaceScript.data, kPageInterfaceScript.size).value_or("");
}

}  // namespace host

#include "host/json.h"

namespace host {
std::string page_bootstrap_script(const std::string& label) {
  return "window.__PELMORAN_INIT__ = " + Json{{"label", label}}.dump() + ";\n" + page_interface_script();
}
}  // namespace host
