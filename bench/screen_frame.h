/*
 * Builds an RGBA picture of the given size for the benchmarks, with dark pixels in diagonal bands
 * on a light background. The background's red rises by one every 200 rows and its blue falls by
 * one every 400 columns. A running multiply-add state overwrites red at scattered pixels.
 */
#pragma once
// A screen-like picture for the benchmarks: flat areas, edges and some noise.
#include <cstdint>
#include <vector>

#include "base/image.h"

namespace bench {

inline pelmoran::RgbaImage screen(uint32_t w, uint32_t h) {
  // The buffer size is computed in 64 bits, so w * h * 4 cannot wrap in 32-bit arithmetic.
  pelmoran::RgbaImage image{w, h, std::vector<uint8_t>(uint64_t{w} * h * 4)};
  uint32_t noise = 12345;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &image.pixels[(uint64_t{y} * w + x) * 4];
      noise = noise * 1103515245 + 12345;
      // Dark where (x / 7 + y / 13) % 11 == 0: (0, 0) is dark, while (7, 0) gives 1 and is not.
      const bool text = (x / 7 + y / 13) % 11 == 0;
      p[0] = static_cast<uint8_t>(text ? 20 : 230 + (y / 200));
      p[1] = static_cast<uint8_t>(text ? 20 : 232);
      p[2] = static_cast<uint8_t>(text ? 30 : 240 - (x / 400));
      p[3] = 255;
      // The red override happens only when the top eight bits of the state are below 8.
      if ((noise >> 24) < 8) p[0] = static_cast<uint8_t>(noise >> 16);
    }
  }
  return image;
}

}  // namespace bench
