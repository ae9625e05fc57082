#pragma once
// A region of the capture made ready for text recognition: grey, dark text
// on a light ground, and enlarged so that screen text (10-14 px fonts, an
// x-height of 5-8 px) reaches the size recognisers are made for (an x-height
// of about 20-30 px), with a filter that keeps the strokes' edges sharp.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelmoran {

struct Region;

struct TextPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bgra;  // B = G = R = the grey, A = 255
};

// The height in pixels of the region's text lines (the median of the runs
// of rows that hold ink, each run one line). Ink lies beyond half the way
// from the ground (the commonest shade) to the farthest shade, taken without
// rules, borders and scrollbars: columns that are ink on nearly every row
// and rows that are ink across every column. The rule columns are left out
// of the lines too, unless no line is left without them (the stems of a word
// cropped to its own height). None when the region shows no text: a single
// shade, shades too close to tell, noise, or shades that change evenly.
std::optional<uint32_t> text_line_height(std::span<const uint8_t> grey, uint32_t width, uint32_t height);

// How many times a region of `w` × `h` whose lines are `line_height` high is
// enlarged: so that the lines are about 44 px high (4 times for 11 px lines,
// none for lines of 44 px and more), at most 8 times, and less while the
// picture would pass `max_side` on a side or 24 million pixels.
uint32_t text_scale(std::optional<uint32_t> line_height, uint32_t w, uint32_t h, std::optional<uint32_t> max_side);

// The region `r` (inside the picture) of RGBA pixels `width` wide, prepared.
TextPicture prepare_text_picture(std::span<const uint8_t> rgba, uint32_t width, const Region& r,
                                 std::optional<uint32_t> max_side);

}  // namespace pelmoran
