#pragma once
// PNG files: the size a file declares, decoding to RGBA (libspng) and the
// program's own writer (RGBA, 8 bits per channel).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/image.h"

namespace pelmoran {

struct PngSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// Width and height from the signature and the IHDR chunk, which must come
// first; none when the bytes do not start a PNG file. Reads 24 bytes.
std::optional<PngSize> png_size(std::span<const uint8_t> png);

// Decodes any PNG to RGBA, 8 bits per channel (16-bit samples are scaled,
// palettes and transparency applied, no gamma correction). A file whose
// declared size is not within `pixel_limit` (see within_pixel_limit) is
// refused before anything is decoded or allocated. None for a broken file.
std::optional<RgbaImage> decode_png(std::span<const uint8_t> png, uint64_t pixel_limit);

// How the writer compresses: kPngFast codes the rows itself (base/png_deflate.h),
// built for pictures of the screen; 1 to 12 are libdeflate's levels (1 is
// fastest, 12 smallest) over rows with the Sub filter.
inline constexpr int kPngFast = 0;
inline constexpr int kPngDefaultLevel = kPngFast;

// Encodes RGBA pixels (width * height * 4 bytes, rows top-down). None when
// the sizes do not match or are 0, or memory runs out.
std::optional<std::vector<uint8_t>> encode_png(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                                               int level = kPngDefaultLevel);
inline std::optional<std::vector<uint8_t>> encode_png(const RgbaImage& image, int level = kPngDefaultLevel) {
  return encode_png(image.width, image.height, image.pixels, level);
}

}  // namespace pelmoran
