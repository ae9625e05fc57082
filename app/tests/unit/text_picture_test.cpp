// How much a region is enlarged for text recognition, on regions drawn the
// way screens show text: the same lines get the same factor whatever stands
// beside them and however faint they are; a region without text is left as
// it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "shot/shot_commands.h"
#include "shot/text_picture.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
};

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// A 400 × 180 region of a screen.
class Screen {
 public:
  static constexpr uint32_t kWidth = 400;
  static constexpr uint32_t kHeight = 180;

  explicit Screen(Rgb ground) : ground_(ground) { fill(0, 0, kWidth, kHeight, ground); }

  void put(uint32_t x, uint32_t y, Rgb c) {
    uint8_t* p = rgba_.data() + (size_t{y} * kWidth + x) * 4;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = 255;
  }

  void fill(uint32_t x, uint32_t y, uint32_t w, uint32_t h, Rgb c) {
    for (uint32_t row = y; row < y + h; ++row) {
      for (uint32_t col = x; col < x + w; ++col) put(col, row, c);
    }
  }

  // Ten lines of 11 px text, 18 px apart: letters 5 px wide with an x-height
  // of 6 px, some with an ascender or a descender, each stem edged on its
  // left by a pixel a third of the way from the ground to the ink.
  void write_lines(Rgb ink) {
    const auto third = [&](uint8_t g, uint8_t i) { return static_cast<uint8_t>(g + (i - g) / 3); };
    const Rgb edge{third(ground_.r, ink.r), third(ground_.g, ink.g), third(ground_.b, ink.b)};
    for (uint32_t top = 4; top + 11 <= kHeight; top += 18) {
      uint32_t letter = 0;
      for (uint32_t x = 12; x + 5 < 380; x += letter % 6 == 5 ? 11 : 7, ++letter) {
        const uint32_t left_top = letter % 3 == 0 ? top : top + 3;         // b, d, h, k, l
        const uint32_t right_bottom = letter % 4 == 1 ? top + 10 : top + 8;  // g, p, q, y
        fill(x - 1, left_top, 1, top + 9 - left_top, edge);
        fill(x, left_top, 1, top + 9 - left_top, ink);
        fill(x + 3, top + 3, 1, right_bottom + 1 - (top + 3), edge);
        fill(x + 4, top + 3, 1, right_bottom + 1 - (top + 3), ink);
        fill(x + 1, top + 3, 3, 1, ink);
        fill(x + 1, top + 8, 3, 1, ink);
      }
    }
  }

  uint32_t factor(pelmoran::Region r = {0, 0, kWidth, kHeight}) const {
    return pelmoran::prepare_text_picture(rgba_, kWidth, r, std::nullopt).width / r.w;
  }

 private:
  Rgb ground_;
  std::vector<uint8_t> rgba_ = std::vector<uint8_t>(size_t{kWidth} * kHeight * 4);
};

Rgb grey(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)}; }

enum class Beside { nothing, rule_at_left, box, rule_across };

// What stands in the region besides its text.
void draw(Screen& s, Beside what, Rgb c) {
  const uint32_t w = Screen::kWidth, h = Screen::kHeight;
  switch (what) {
    case Beside::nothing:
      break;
    case Beside::rule_at_left:  // a table's rule, a text box's edge
      s.fill(2, 0, 1, h, c);
      break;
    case Beside::box:
      s.fill(0, 0, w, 1, c);
      s.fill(0, h - 1, w, 1, c);
      s.fill(0, 0, 1, h, c);
      s.fill(w - 1, 0, 1, h, c);
      break;
    case Beside::rule_across:
      s.fill(0, 90, w, 2, c);
      break;
  }
}

enum class Ground { flat, noise, faint_noise, shades_across, shades_down };

void paint(Screen& s, Ground ground) {
  std::mt19937 random(44);
  for (uint32_t y = 0; y < Screen::kHeight; ++y) {
    for (uint32_t x = 0; x < Screen::kWidth; ++x) {
      switch (ground) {
        case Ground::flat:
          break;
        case Ground::noise:
          s.put(x, y, grey(static_cast<int>(random() % 256)));
          break;
        case Ground::faint_noise:
          s.put(x, y, grey(static_cast<int>(190 + random() % 41)));
          break;
        case Ground::shades_across:
          s.put(x, y, grey(static_cast<int>(x * 255 / (Screen::kWidth - 1))));
          break;
        case Ground::shades_down:
          s.put(x, y, grey(static_cast<int>(y * 255 / (Screen::kHeight - 1))));
          break;
      }
    }
  }
}

TEST(TextPicture, TheSameLinesGetTheSameFactorPastRulesAndInLowContrast) {
  struct Case {
    const char* what;
    Rgb ground;
    std::optional<Rgb> ink;  // none: no text
    Beside beside = Beside::nothing;
    Rgb beside_colour = kBlack;
    Ground shades = Ground::flat;
    uint32_t factor = 4;  // 11 px lines: 44 px
  } cases[] = {
      {"dark on white", kWhite, kBlack},
      {"light on a dark ground", grey(30), grey(220)},
      {"with a luma-90 rule at the left", kWhite, kBlack, Beside::rule_at_left, grey(90)},
      {"in a box", kWhite, kBlack, Beside::box},
      {"with a rule across", kWhite, kBlack, Beside::rule_across},
      {"red on blue", {0, 0, 255}, Rgb{255, 0, 0}},
      {"grey 120 on grey 150", grey(150), grey(120)},
      {"grey on grey in a box darker than the text", grey(150), grey(120), Beside::box},
      {"red on blue beside a white rule", {0, 0, 255}, Rgb{255, 0, 0}, Beside::rule_at_left, kWhite},

      {"a single shade", kWhite, std::nullopt, Beside::nothing, kBlack, Ground::flat, 1},
      {"shades too close to tell", grey(230), grey(222), Beside::nothing, kBlack, Ground::flat, 1},
      {"noise", kWhite, std::nullopt, Beside::nothing, kBlack, Ground::noise, 1},
      {"faint noise", kWhite, std::nullopt, Beside::nothing, kBlack, Ground::faint_noise, 1},
      {"shades from left to right", kWhite, std::nullopt, Beside::nothing, kBlack, Ground::shades_across, 1},
      {"shades from top to bottom", kWhite, std::nullopt, Beside::nothing, kBlack, Ground::shades_down, 1},
      {"a rule at the left only", kWhite, std::nullopt, Beside::rule_at_left, kBlack, Ground::flat, 1},
      {"an empty box", kWhite, std::nullopt, Beside::box, kBlack, Ground::flat, 1},
      {"a rule across only", kWhite, std::nullopt, Beside::rule_across, kBlack, Ground::flat, 1},
  };
  for (const auto& c : cases) {
    Screen screen(c.ground);
    paint(screen, c.shades);
    if (c.ink) screen.write_lines(*c.ink);
    draw(screen, c.beside, c.beside_colour);
    EXPECT_EQ(screen.factor(), c.factor) << c.what;
    // Its first two lines alone: a region where a line mistaken for the
    // whole height would still be enlarged.
    EXPECT_EQ(screen.factor({0, 0, Screen::kWidth, 40}), c.factor) << c.what << ", two lines";
  }

  // A line cropped to its letters' x-height: their stems are ink on every
  // row, and yet they are the text (6 px: 8 times).
  Screen word(kWhite);
  word.write_lines(kBlack);
  EXPECT_EQ(word.factor({0, 7, Screen::kWidth, 6}), 8u);

  // Letters cropped to their outline, every stem ink on every row ("mmm"
  // selected to the pixel): 9 px high, 5 times.
  Screen tight(kWhite);
  for (uint32_t stem = 0; stem < 3; ++stem) tight.fill(20 + stem * 7, 50, 2, 9, kBlack);
  tight.fill(20, 50, 16, 1, kBlack);
  EXPECT_EQ(tight.factor({20, 50, 16, 9}), 5u);
}

}  // namespace
