#pragma once
// Device-independent bitmaps as the Windows clipboard holds them (CF_DIB,
// CF_DIBV5): a BITMAPINFOHEADER, BITMAPV4HEADER or BITMAPV5HEADER, its masks
// or colour table, then the rows. No file header.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/image.h"

namespace pelmoran {

// Reads a 24- or 32-bit bitmap (BI_RGB, or BI_BITFIELDS with any masks but
// an empty red, green or blue one),
// rows bottom-up or top-down. A 32-bit bitmap whose alpha is 0 everywhere
// (the byte is "reserved" in most writers) is opaque. Every size in the
// header is checked against the bytes given, and a picture not within
// `pixel_limit` (see within_pixel_limit) is refused before anything is
// allocated. None for anything else.
std::optional<RgbaImage> decode_dib(std::span<const uint8_t> dib, uint64_t pixel_limit);

// A BITMAPV5HEADER bitmap, 32 bits per pixel, BI_BITFIELDS with an alpha
// mask, sRGB, rows bottom-up. Empty when the image's sizes do not match
// or memory runs out.
std::vector<uint8_t> encode_dibv5(const RgbaImage& image);

}  // namespace pelmoran
