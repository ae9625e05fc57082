/*
 * Turns an RGBA picture into a ClipImage. A nearest-neighbour thumbnail sized by thumbnail_size
 * and the full picture are both PNG-encoded, and image_fingerprint gives the hash that
 * add_clip_record compares to spot a picture copied again.
 */
#include "clip/image.h"

#include <algorithm>

#include "base/base64.h"
#include "base/png.h"

namespace pelmoran {

uint64_t fnv1a(std::span<const uint8_t> bytes) {
  // FNV-1a's 64-bit offset basis; the multiplier below is its prime.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

uint64_t image_fingerprint(std::span<const uint8_t> rgba) {
  const size_t count = rgba.size();
  // Sampling stride: 1920×1080 RGBA is 8,294,400 bytes, giving a step of 2025 and 4,096 samples;
  // below 4,096 bytes the step is 1.
  const size_t step = std::max<size_t>(1, count / 4096);
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < count; i += step) {
    hash ^= rgba[i];
    hash *= 0x100000001b3ull;
  }
  // Mixing in the byte count helps pictures with equal samples but different sizes differ.
  return hash ^ count;
}

ThumbSize thumbnail_size(uint32_t width, uint32_t height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // The tightest of the three scales wins: 1600×400 gives 0.1 and 160×40; 10000×1 gives 0.016, and
  // the height's 0 is raised to 1.
  const float s = std::min({160.0f / w, 100.0f / h, 1.0f});
  const auto side = [s](float v) { return std::max<uint32_t>(1, static_cast<uint32_t>(v * s)); };
  return ThumbSize{side(w), side(h)};
}

RgbaImage thumbnail(const RgbaImage& image) {
  const ThumbSize size = thumbnail_size(image.width, image.height);
  RgbaImage out{size.w, size.h, std::vector<uint8_t>(uint64_t{size.w} * size.h * 4)};
  uint8_t* o = out.pixels.data();
  for (uint32_t y = 0; y < size.h; ++y) {
    // Source row and column are floor(y·height/h), clamped to the last row or column.
    const uint64_t sy = std::min<uint64_t>(image.height - 1, uint64_t{y} * image.height / size.h);
    for (uint32_t x = 0; x < size.w; ++x, o += 4) {
      const uint64_t sx = std::min<uint64_t>(image.width - 1, uint64_t{x} * image.width / size.w);
      std::copy_n(image.pixels.data() + (sy * image.width + sx) * 4, 4, o);
    }
  }
  return out;
}

std::optional<ClipImage> make_clip_image(const RgbaImage& image) {
  // The thumbnail is encoded first; either failure yields no record.
  auto thumb = encode_png(thumbnail(image));
  if (!thumb) return std::nullopt;
  auto png = encode_png(image);
  if (!png) return std::nullopt;
  ClipImage out;
  out.thumb = png_data_url(*thumb);
  out.w = image.width;
  out.h = image.height;
  out.png = std::make_shared<const std::vector<uint8_t>>(std::move(*png));
  out.hash = image_fingerprint(image.pixels);
  return out;
}

}  // namespace pelmoran
