#pragma once
// The zlib stream of a PNG's rows for pictures of the screen, coded by the
// program itself: a run of bytes is sent as a copy of the pixel before or of
// the row above, everything else as a literal, and each block gets Huffman
// codes of its own. Rows go unfiltered, or with the Sub or Paeth filter
// when their bytes do not repeat. No copy of the whole picture is made.
#include <cstdint>
#include <span>
#include <vector>

namespace pelmoran {

// Appends the stream (zlib header, deflate blocks, Adler-32) for `height`
// rows of `width` RGBA pixels to `out`. The sizes must match `rgba`.
void deflate_png_rows(std::vector<uint8_t>& out, uint32_t width, uint32_t height, std::span<const uint8_t> rgba);

}  // namespace pelmoran
