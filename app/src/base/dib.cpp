/*
 * Converts clipboard device-independent bitmaps to RGBA and back. decode_dib checks the header
 * against the buffer length and the pixel limit, and finds the rows after the optional masks and
 * colour table. It then unpacks each pixel through one Channel per mask. encode_dibv5 writes a
 * fixed 32-bit BI_BITFIELDS V5 header, then copies the rows in reverse order with red and blue
 * swapped. u32, u16 and put32 read and write little-endian fields at byte offsets.
 */
#include "base/dib.h"

#include <bit>
#include <new>

namespace pelmoran {

namespace {

constexpr uint32_t kInfoHeader = 40;  // BITMAPINFOHEADER
constexpr uint32_t kV4Header = 108;   // BITMAPV4HEADER
constexpr uint32_t kV5Header = 124;   // BITMAPV5HEADER
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kLcsSrgb = 0x73524742;  // 'sRGB'
constexpr uint32_t kLcsGmImages = 4;

uint32_t u32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// One channel under a bit mask, scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;  // the mask shifted down; 0: the channel is absent

  // A zero mask leaves max at 0, which marks an absent channel; operator() divides by max, so it
  // is not called for such a channel.
  explicit Channel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  uint8_t operator()(uint32_t pixel) const {
    const uint32_t v = (pixel & mask) >> shift;
    if (max == 255) return static_cast<uint8_t>(v);
    // Rescales the field to 0..255 with rounding: with a 5-bit mask (max 31), the value 16 gives
    // (16 * 255 + 15) / 31 = 132.
    return static_cast<uint8_t>((uint64_t{v} * 255 + max / 2) / max);
  }
};

}  // namespace

std::optional<RgbaImage> decode_dib(std::span<const uint8_t> dib, uint64_t pixel_limit) {
  if (dib.size() < kInfoHeader) return std::nullopt;
  const uint8_t* h = dib.data();
  const uint32_t header = u32(h);
  if (header != kInfoHeader && header != kV4Header && header != kV5Header) return std::nullopt;
  // The fields read next lie in the first 40 bytes, which the first check covers; this check also
  // covers the V4 and V5 masks at offsets 40 to 55.
  if (dib.size() < header) return std::nullopt;
  const int32_t width = static_cast<int32_t>(u32(h + 4));
  const int32_t height = static_cast<int32_t>(u32(h + 8));
  const uint16_t bits = u16(h + 14);
  const uint32_t compression = u32(h + 16);
  const uint32_t colours_used = u32(h + 32);
  if (u16(h + 12) != 1 || (bits != 24 && bits != 32)) return std::nullopt;
  if (compression != kBiRgb && !(compression == kBiBitfields && bits == 32)) return std::nullopt;
  // A negative height means the rows are stored top-down; INT32_MIN is refused because its
  // negation does not fit in 32 bits.
  if (width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
  const bool top_down = height < 0;
  const uint64_t w = static_cast<uint64_t>(width);
  const uint64_t rows = static_cast<uint64_t>(top_down ? -int64_t{height} : int64_t{height});
  if (!within_pixel_limit(w, rows, pixel_limit)) return std::nullopt;

  // Default masks for BI_RGB: a 24-bit pixel has no alpha, and a 32-bit pixel takes alpha from its
  // top byte.
  uint32_t red = 0x00ff0000, green = 0x0000ff00, blue = 0x000000ff, alpha = bits == 32 ? 0xff000000 : 0;
  uint64_t offset = header;
  if (compression == kBiBitfields) {
    // A plain info header keeps its three colour masks after itself, so the pixel offset moves
    // past them; V4 and V5 headers hold the masks inside, alpha included.
    if (header == kInfoHeader) {
      if (dib.size() < offset + 12) return std::nullopt;
      red = u32(h + 40), green = u32(h + 44), blue = u32(h + 48), alpha = 0;
      offset += 12;
    } else {
      red = u32(h + 40), green = u32(h + 44), blue = u32(h + 48), alpha = u32(h + 52);
    }
  }
  offset += uint64_t{colours_used} * 4;
  // Rows are padded to 4 bytes: a 3-pixel, 24-bit row is (72 + 31) / 32 * 4 = 12 bytes.
  const uint64_t stride = (w * bits + 31) / 32 * 4;
  // The rows must fit between the offset and the end of the buffer; they are tested against the
  // remaining length once the offset is known to be in range.
  if (offset > dib.size() || stride * rows > dib.size() - offset) return std::nullopt;

  // A colour without bits cannot be read (the scaling divides by its
  // largest value); alpha may be absent.
  if (red == 0 || green == 0 || blue == 0) return std::nullopt;
  const Channel r(red), g(green), b(blue), a(alpha);
  const uint32_t bytes_per_pixel = bits / 8;
  RgbaImage image;
  try {
    image = RgbaImage{static_cast<uint32_t>(w), static_cast<uint32_t>(rows), std::vector<uint8_t>(w * rows * 4)};
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  bool any_alpha = false;
  uint8_t* out = image.pixels.data();
  for (uint64_t y = 0; y < rows; ++y) {
    // Output rows run top-down, so for a bottom-up bitmap, output row 0 reads the last stored row.
    const uint8_t* row = h + offset + stride * (top_down ? y : rows - 1 - y);
    for (uint64_t x = 0; x < w; ++x, out += 4) {
      const uint8_t* p = row + x * bytes_per_pixel;
      const uint32_t pixel = bits == 32 ? u32(p) : (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16);
      out[0] = r(pixel);
      out[1] = g(pixel);
      out[2] = b(pixel);
      out[3] = a.max ? a(pixel) : 255;
      any_alpha |= out[3] != 0;
    }
  }
  // If every alpha came out 0, the byte is treated as unused and the whole image becomes opaque;
  // mixed alpha values are kept as read.
  if (!any_alpha) {
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  }
  return image;
}

std::vector<uint8_t> encode_dibv5(const RgbaImage& image) {
  const uint64_t w = image.width, rows = image.height;
  // Refuses a pixel buffer of the wrong length, and sides that do not fit the signed 32-bit width
  // and height fields.
  if (w == 0 || rows == 0 || w > INT32_MAX || rows > INT32_MAX || image.pixels.size() != w * rows * 4) return {};
  const uint64_t stride = w * 4;
  std::vector<uint8_t> dib;
  try {
    dib.resize(kV5Header + stride * rows);
  } catch (const std::bad_alloc&) {
    return {};
  }
  uint8_t* h = dib.data();
  put32(h, kV5Header);
  put32(h + 4, static_cast<uint32_t>(w));
  put32(h + 8, static_cast<uint32_t>(rows));  // positive: bottom-up
  h[12] = 1;                                  // planes
  h[14] = 32;                                 // bits per pixel
  put32(h + 16, kBiBitfields);
  // Image size field; no row padding is needed, since a 32-bit row is always a multiple of 4
  // bytes.
  put32(h + 20, static_cast<uint32_t>(stride * rows));
  // These masks match the byte order written below: blue in the lowest byte, alpha in the highest.
  put32(h + 40, 0x00ff0000);
  put32(h + 44, 0x0000ff00);
  put32(h + 48, 0x000000ff);
  put32(h + 52, 0xff000000);
  put32(h + 56, kLcsSrgb);
  put32(h + 108, kLcsGmImages);
  for (uint64_t y = 0; y < rows; ++y) {
    const uint8_t* in = image.pixels.data() + stride * y;
    // Input row y goes to stored row rows - 1 - y, making the bitmap bottom-up, as the positive
    // height declares.
    uint8_t* out = h + kV5Header + stride * (rows - 1 - y);
    for (uint64_t x = 0; x < w; ++x, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
  }
  return dib;
}

}  // namespace pelmoran
