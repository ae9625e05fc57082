#pragma once
#include <cstdint>
#include <vector>

namespace pelmoran {

// A picture as 8-bit RGBA pixels, rows top-down, no padding.
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes
};

// Whether a picture of this size may be decoded under `pixel_limit`: both
// sides above 0 and width × height (in 64 bits) below the limit.
inline bool within_pixel_limit(uint64_t width, uint64_t height, uint64_t pixel_limit) {
  if (width == 0 || height == 0) return false;
  if (width > UINT32_MAX || height > UINT32_MAX) return false;
  return width * height < pixel_limit;
}

}  // namespace pelmoran
