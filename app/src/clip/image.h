#pragma once
// What the history keeps of a picture: its fingerprint, a thumbnail for the
// list and the whole picture as PNG for pasting back.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/image.h"
#include "clip/history.h"

namespace pelmoran {

// Pictures are recorded only below this many pixels.
inline constexpr uint64_t kClipPixelLimit = 40'000'000;

// FNV-1a, 64 bits.
uint64_t fnv1a(std::span<const uint8_t> bytes);
inline uint64_t fnv1a(std::string_view text) {
  return fnv1a(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// FNV-1a over fewer than 8,192 evenly spaced bytes of the RGBA bytes (all of
// them under 8,192), XORed with their count.
uint64_t image_fingerprint(std::span<const uint8_t> rgba);

struct ThumbSize {
  uint32_t w = 0;
  uint32_t h = 0;
  bool operator==(const ThumbSize&) const = default;
};
// At most 160 × 100, never enlarged, each side at least 1.
ThumbSize thumbnail_size(uint32_t width, uint32_t height);
// Nearest neighbour, no smoothing.
RgbaImage thumbnail(const RgbaImage& image);

// The record of a picture; none when an encoding fails.
std::optional<ClipImage> make_clip_image(const RgbaImage& image);

}  // namespace pelmoran
