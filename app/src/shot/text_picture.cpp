#include "shot/text_picture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "shot/shot_commands.h"

namespace pelmoran {

namespace {

constexpr uint32_t kLineTarget = 44;  // px: an x-height of about 22-26 px
constexpr uint32_t kMaxScale = 8;
constexpr uint64_t kMaxPixels = 24'000'000;
// Less than this between the ground and the darkest ink is no text.
constexpr int kMinContrast = 48;

// Catmull-Rom: smooth between samples, with a slight overshoot at edges that
// keeps the strokes sharp where linear filtering would blur them.
float cubic(float x) {
  x = std::fabs(x);
  if (x < 1) return (1.5f * x - 2.5f) * x * x + 1;
  if (x < 2) return ((-0.5f * x + 2.5f) * x - 4) * x + 2;
  return 0;
}

// For each of the `f` output positions within one source pixel: the first of
// the four source pixels it reads (relative to that pixel) and their weights.
struct Taps {
  int first = 0;
  std::array<float, 4> weight{};
};

std::vector<Taps> taps_for(uint32_t f) {
  std::vector<Taps> out(f);
  for (uint32_t p = 0; p < f; ++p) {
    const float at = (static_cast<float>(p) + 0.5f) / static_cast<float>(f) - 0.5f;
    const float base = std::floor(at);
    out[p].first = static_cast<int>(base) - 1;
    for (int k = 0; k < 4; ++k) out[p].weight[k] = cubic(at - (base - 1 + static_cast<float>(k)));
  }
  return out;
}

// `grey` (w × h) enlarged f times on both axes.
std::vector<uint8_t> enlarge(const std::vector<uint8_t>& grey, uint32_t w, uint32_t h, uint32_t f) {
  if (f == 1) return grey;
  const auto taps = taps_for(f);
  const size_t ow = size_t{w} * f;
  const size_t oh = size_t{h} * f;
  const auto clamp_to = [](int v, uint32_t n) { return static_cast<size_t>(std::clamp(v, 0, static_cast<int>(n) - 1)); };
  std::vector<float> rows(ow * h);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* in = grey.data() + size_t{y} * w;
    float* out = rows.data() + size_t{y} * ow;
    for (uint32_t x = 0; x < w; ++x) {
      for (uint32_t p = 0; p < f; ++p) {
        const Taps& t = taps[p];
        float sum = 0;
        for (int k = 0; k < 4; ++k) sum += t.weight[k] * in[clamp_to(static_cast<int>(x) + t.first + k, w)];
        out[size_t{x} * f + p] = sum;
      }
    }
  }
  std::vector<uint8_t> out(ow * oh);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t p = 0; p < f; ++p) {
      const Taps& t = taps[p];
      const float* src[4];
      for (int k = 0; k < 4; ++k) src[k] = rows.data() + clamp_to(static_cast<int>(y) + t.first + k, h) * ow;
      uint8_t* o = out.data() + (size_t{y} * f + p) * ow;
      for (size_t x = 0; x < ow; ++x) {
        const float v = t.weight[0] * src[0][x] + t.weight[1] * src[1][x] + t.weight[2] * src[2][x] +
                        t.weight[3] * src[3][x];
        o[x] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
    }
  }
  return out;
}

}  // namespace

std::optional<uint32_t> text_line_height(std::span<const uint8_t> grey, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  // The ground is the commonest shade; ink lies beyond half the way from it
  // to the shade farthest from it.
  std::array<size_t, 256> counts{};
  for (uint8_t g : grey) ++counts[g];
  const int ground = static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  int far = ground;
  for (int v = 0; v < 256; ++v) {
    if (counts[static_cast<size_t>(v)] && std::abs(v - ground) > std::abs(far - ground)) far = v;
  }
  if (std::abs(far - ground) < kMinContrast) return std::nullopt;
  const int threshold = std::abs(far - ground) / 2;

  std::vector<uint32_t> lines;
  uint32_t run = 0;
  for (uint32_t y = 0; y <= height; ++y) {
    bool ink = false;
    if (y < height) {
      const uint8_t* row = grey.data() + size_t{y} * width;
      for (uint32_t x = 0; x < width && !ink; ++x) ink = std::abs(row[x] - ground) > threshold;
    }
    if (ink) {
      ++run;
    } else if (run > 0) {
      if (run >= 3) lines.push_back(run);  // a dot or a rule is no line
      run = 0;
    }
  }
  if (lines.empty()) return std::nullopt;
  std::nth_element(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(lines.size() / 2), lines.end());
  return lines[lines.size() / 2];
}

uint32_t text_scale(std::optional<uint32_t> line_height, uint32_t w, uint32_t h, std::optional<uint32_t> max_side) {
  uint32_t f = 1;
  if (line_height && *line_height > 0) f = std::clamp((kLineTarget + *line_height - 1) / *line_height, 1u, kMaxScale);
  const uint64_t longer = std::max(w, h);
  while (f > 1 && ((max_side && longer * f > *max_side) || uint64_t{w} * h * f * f > kMaxPixels)) --f;
  return f;
}

TextPicture prepare_text_picture(std::span<const uint8_t> rgba, uint32_t width, const Region& r,
                                 std::optional<uint32_t> max_side) {
  std::vector<uint8_t> grey(size_t{r.w} * r.h);
  for (uint32_t y = 0; y < r.h; ++y) {
    const uint8_t* src = rgba.data() + (size_t{r.y + y} * width + r.x) * 4;
    uint8_t* out = grey.data() + size_t{y} * r.w;
    for (uint32_t x = 0; x < r.w; ++x, src += 4) {
      out[x] = static_cast<uint8_t>((src[0] * 299u + src[1] * 587u + src[2] * 114u + 500u) / 1000u);
    }
  }
  // Light text on a dark ground (dark themes, terminals) turns into dark
  // text on a light one, the way recognisers are trained.
  std::array<size_t, 256> counts{};
  for (uint8_t g : grey) ++counts[g];
  if (std::max_element(counts.begin(), counts.end()) - counts.begin() < 128) {
    for (uint8_t& g : grey) g = static_cast<uint8_t>(255 - g);
  }
  const uint32_t f = text_scale(text_line_height(grey, r.w, r.h), r.w, r.h, max_side);
  const std::vector<uint8_t> big = enlarge(grey, r.w, r.h, f);
  TextPicture out{r.w * f, r.h * f, std::vector<uint8_t>(big.size() * 4)};
  uint8_t* o = out.bgra.data();
  for (uint8_t g : big) {
    *o++ = g;
    *o++ = g;
    *o++ = g;
    *o++ = 255;
  }
  return out;
}

}  // namespace pelmoran
