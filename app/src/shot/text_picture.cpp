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
// Less than this between the ground and the farthest ink is no text, only
// the ground's own dithering.
constexpr int kMinContrast = 16;
// A column that is ink on this share of the rows is a rule, a border or a
// scrollbar, not text (a row is one when it is ink across every column: a
// word cropped to its own width is ink across nearly all of them).
constexpr uint32_t kRuleEighths = 7;
// Rules found at one contrast can show fainter ones at the next; a few rounds
// find all that screens draw.
constexpr int kRuleRounds = 8;
// Away from the ink, a ground under text lies on average within a fifth of
// the threshold from its shade; farther is noise or a photograph.
constexpr uint64_t kGroundSpread = 5;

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

// A grey region against its ground (the commonest shade), with the columns
// and rows it leaves out as rules.
class Ink {
 public:
  Ink(std::span<const uint8_t> grey, uint32_t width, uint32_t height)
      : grey_(grey), width_(width), height_(height), rule_column_(width), rule_row_(height) {
    std::array<size_t, 256> counts{};
    for (uint8_t g : grey) ++counts[g];
    ground_ = static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  }

  // How far the pixel lies from the ground.
  int at(uint32_t x, uint32_t y) const { return std::abs(grey_[size_t{y} * width_ + x] - ground_); }

  // The distance of the shade farthest from the ground, rules left out.
  int farthest() const {
    int far = 0;
    for_counted([&](uint32_t x, uint32_t y) { far = std::max(far, at(x, y)); });
    return far;
  }

  // Leaves out the columns that are ink (beyond `threshold`) on nearly every
  // row and the rows that are ink across every column; false when there were
  // none. Rule rows only matter for the contrast: as lines, they are too thin
  // to count.
  bool leave_out_rules(int threshold) {
    std::vector<uint32_t> column_ink(width_), row_ink(height_);
    for_counted([&](uint32_t x, uint32_t y) {
      if (at(x, y) <= threshold) return;
      ++column_ink[x];
      ++row_ink[y];
    });
    const auto rows = static_cast<uint32_t>(std::count(rule_row_.begin(), rule_row_.end(), false));
    const auto columns = static_cast<uint32_t>(std::count(rule_column_.begin(), rule_column_.end(), false));
    const auto mark = [](std::vector<bool>& rules, const std::vector<uint32_t>& ink, uint32_t needed) {
      bool found = false;
      for (size_t i = 0; i < rules.size(); ++i) {
        if (ink[i] > 0 && ink[i] >= needed) rules[i] = found = true;
      }
      return found;
    };
    const bool columns_found = mark(rule_column_, column_ink, (rows * kRuleEighths + 7) / 8);
    return mark(rule_row_, row_ink, columns) || columns_found;
  }

  // The heights of the runs of rows that hold ink beyond `threshold`, each
  // run one line, the rule columns left out or not.
  std::vector<uint32_t> lines(int threshold, bool without_rule_columns) const {
    std::vector<uint32_t> out;
    uint32_t run = 0;
    for (uint32_t y = 0; y <= height_; ++y) {
      bool ink = false;
      for (uint32_t x = 0; y < height_ && x < width_ && !ink; ++x) {
        ink = !(without_rule_columns && rule_column_[x]) && at(x, y) > threshold;
      }
      if (ink) {
        ++run;
      } else if (run > 0) {
        if (run >= 3) out.push_back(run);  // a dot or a rule across is no line
        run = 0;
      }
    }
    return out;
  }

  // How many separate runs of columns were left out as rules.
  uint32_t rule_column_runs() const {
    uint32_t runs = 0;
    for (size_t x = 0; x < rule_column_.size(); ++x) runs += rule_column_[x] && (x == 0 || !rule_column_[x - 1]);
    return runs;
  }

  // Whether the ground, away from the ink and its soft edges, stays close to
  // its shade.
  bool ground_is_flat(int threshold) const {
    std::vector<bool> near_ink(size_t{width_} * height_);
    for (uint32_t y = 0; y < height_; ++y) {
      for (uint32_t x = 0; x < width_; ++x) {
        if (at(x, y) <= threshold) continue;
        for (uint32_t ny = y > 0 ? y - 1 : 0; ny <= std::min(y + 1, height_ - 1); ++ny) {
          for (uint32_t nx = x > 0 ? x - 1 : 0; nx <= std::min(x + 1, width_ - 1); ++nx) {
            near_ink[size_t{ny} * width_ + nx] = true;
          }
        }
      }
    }
    uint64_t spread = 0, pixels = 0;
    for_counted([&](uint32_t x, uint32_t y) {
      if (near_ink[size_t{y} * width_ + x]) return;
      spread += static_cast<uint64_t>(at(x, y));
      ++pixels;
    });
    return spread * kGroundSpread <= pixels * static_cast<uint64_t>(threshold);
  }

 private:
  template <typename F>
  void for_counted(F&& f) const {
    for (uint32_t y = 0; y < height_; ++y) {
      if (rule_row_[y]) continue;
      for (uint32_t x = 0; x < width_; ++x) {
        if (!rule_column_[x]) f(x, y);
      }
    }
  }

  std::span<const uint8_t> grey_;
  uint32_t width_, height_;
  int ground_ = 0;
  std::vector<bool> rule_column_, rule_row_;
};

}  // namespace

std::optional<uint32_t> text_line_height(std::span<const uint8_t> grey, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  const auto median = [](std::vector<uint32_t> lines) -> std::optional<uint32_t> {
    if (lines.empty()) return std::nullopt;
    std::nth_element(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(lines.size() / 2), lines.end());
    return lines[lines.size() / 2];
  };
  Ink ink(grey, width, height);
  const int plain_far = ink.farthest();
  int far = plain_far;
  for (int round = 0; round < kRuleRounds && ink.leave_out_rules(far / 2); ++round) far = ink.farthest();
  if (far >= kMinContrast && ink.ground_is_flat(far / 2)) {
    auto lines = ink.lines(far / 2, true);
    // No line without them: the "rules" are the stems of a word cropped to
    // its own height.
    if (lines.empty()) lines = ink.lines(far / 2, false);
    if (!lines.empty()) return median(std::move(lines));
  }
  // Nothing at all past the rules. Three upright strokes or more the height
  // of the region are the stems of letters cropped to their outline (a frame
  // or a table's edge has one or two): the lines are measured with them.
  if (ink.rule_column_runs() < 3) return std::nullopt;
  const Ink plain(grey, width, height);
  if (plain_far < kMinContrast || !plain.ground_is_flat(plain_far / 2)) return std::nullopt;
  return median(plain.lines(plain_far / 2, false));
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
