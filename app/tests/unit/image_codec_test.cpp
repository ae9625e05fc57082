// PNG and DIB: sizes from headers, conversions to RGBA, the program's own
// encoders, and pictures refused before they are allocated.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <spng.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/dib.h"
#include "base/png.h"
#include "support/allocation_probe.h"

namespace {

using pelmoran::RgbaImage;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kLimit = 40'000'000;

RgbaImage pattern(uint32_t w, uint32_t h) {
  RgbaImage image{w, h, Bytes(uint64_t{w} * h * 4)};
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 7 + i / 5);
  return image;
}

void put32be(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// A PNG that holds only its signature, an IHDR chunk and IEND.
Bytes png_header_only(uint32_t w, uint32_t h, uint8_t depth = 8, uint8_t colour = 6) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes chunk{'I', 'H', 'D', 'R'};
  put32be(chunk, w);
  put32be(chunk, h);
  chunk.insert(chunk.end(), {depth, colour, 0, 0, 0});
  put32be(out, 13);
  out.insert(out.end(), chunk.begin(), chunk.end());
  put32be(out, libdeflate_crc32(0, chunk.data(), chunk.size()));
  put32be(out, 0);
  const Bytes iend{'I', 'E', 'N', 'D'};
  out.insert(out.end(), iend.begin(), iend.end());
  put32be(out, libdeflate_crc32(0, iend.data(), 4));
  return out;
}

// 16-bit samples as libspng's encoder takes them: in the machine's byte order.
Bytes samples16(std::initializer_list<uint16_t> values) {
  Bytes out(values.size() * 2);
  std::memcpy(out.data(), std::data(values), out.size());
  return out;
}

// A PNG of another colour type or depth, written by libspng's encoder.
Bytes spng_file(uint32_t w, uint32_t h, uint8_t colour, uint8_t depth, const Bytes& raw) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = w;
  ihdr.height = h;
  ihdr.bit_depth = depth;
  ihdr.color_type = colour;
  spng_set_ihdr(ctx, &ihdr);
  EXPECT_EQ(spng_encode_image(ctx, raw.data(), raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
  size_t size = 0;
  int error = 0;
  auto* data = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
  Bytes out(data, data + size);
  free(data);
  spng_ctx_free(ctx);
  return out;
}

TEST(Png, OwnEncodingRoundTrips) {
  for (auto [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {3, 2}, {160, 50}, {257, 9}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const RgbaImage image = pattern(w, h);
    for (int level : {1, pelmoran::kPngDefaultLevel, 12}) {
      auto png = pelmoran::encode_png(image, level);
      ASSERT_TRUE(png);
      auto size = pelmoran::png_size(*png);
      ASSERT_TRUE(size);
      EXPECT_EQ(size->width, w);
      EXPECT_EQ(size->height, h);
      auto back = pelmoran::decode_png(*png, kLimit);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->width, w);
      EXPECT_EQ(back->height, h);
      EXPECT_EQ(back->pixels, image.pixels);
    }
  }
}

// The program's own coder on what it meets: flat areas with runs longer
// than one copy, rows that repeat the one above, noise (literals, rows
// with the Sub filter), gradients, rows too long for the row above to be in
// reach, and enough literals for several blocks.
TEST(Png, FastCoderRoundTrips) {
  struct Case {
    const char* name;
    uint32_t w, h;
    uint8_t (*byte)(uint32_t x, uint32_t y, uint32_t c, uint32_t noise);
  };
  const Case cases[] = {
      {"flat", 700, 5, [](uint32_t, uint32_t, uint32_t c, uint32_t) -> uint8_t { return c == 3 ? 255 : 40; }},
      {"text-like", 320, 60,
       [](uint32_t x, uint32_t y, uint32_t c, uint32_t noise) -> uint8_t {
         if (c == 3) return 255;
         if ((noise >> 24) < 6) return static_cast<uint8_t>(noise >> 8);
         return (x / 3 + y / 7) % 9 == 0 ? 20 : static_cast<uint8_t>(230 + c);
       }},
      {"noise", 300, 400, [](uint32_t, uint32_t, uint32_t, uint32_t noise) -> uint8_t { return noise >> 16; }},
      {"gradient", 257, 33,
       [](uint32_t x, uint32_t y, uint32_t c, uint32_t noise) -> uint8_t {
         return static_cast<uint8_t>(x * (c + 1) + y + (noise >> 30));
       }},
      {"wider than the window", 8200, 3,
       [](uint32_t x, uint32_t, uint32_t c, uint32_t noise) -> uint8_t {
         return x % 50 < 2 ? static_cast<uint8_t>(noise >> 20) : static_cast<uint8_t>(c);
       }},
      {"one pixel", 1, 1, [](uint32_t, uint32_t, uint32_t c, uint32_t) -> uint8_t { return static_cast<uint8_t>(c); }},
      {"rows coded in pieces, runs across pieces", 70000, 3,
       [](uint32_t x, uint32_t, uint32_t c, uint32_t noise) -> uint8_t {
         return (x / 997) % 3 != 0 ? static_cast<uint8_t>(c) : static_cast<uint8_t>(noise >> 24);
       }},
      {"noise in pieces, with the Sub and the Paeth filter", 40000, 3,
       [](uint32_t x, uint32_t y, uint32_t c, uint32_t noise) -> uint8_t {
         return static_cast<uint8_t>(x * (c + 1) + y * 3 + (noise >> 29));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RgbaImage image{c.w, c.h, Bytes(uint64_t{c.w} * c.h * 4)};
    uint32_t noise = 99;
    for (uint32_t y = 0; y < c.h; ++y) {
      for (uint32_t x = 0; x < c.w; ++x) {
        for (uint32_t k = 0; k < 4; ++k) {
          noise = noise * 1103515245 + 12345;
          image.pixels[(uint64_t{y} * c.w + x) * 4 + k] = c.byte(x, y, k, noise);
        }
      }
    }
    auto png = pelmoran::encode_png(image, pelmoran::kPngFast);
    ASSERT_TRUE(png);
    auto back = pelmoran::decode_png(*png, kLimit);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, image.pixels);
  }
}

TEST(Png, EncoderRefusesMismatchedSizes) {
  EXPECT_FALSE(pelmoran::encode_png(RgbaImage{2, 2, Bytes(15)}));
  EXPECT_FALSE(pelmoran::encode_png(RgbaImage{0, 2, Bytes()}));
}

TEST(Png, OtherColourTypesBecomeRgba) {
  struct Case {
    const char* name;
    uint8_t colour, depth;
    Bytes raw;       // one row of two pixels
    Bytes expected;  // RGBA
  };
  const Case cases[] = {
      {"grey", 0, 8, {0, 200}, {0, 0, 0, 255, 200, 200, 200, 255}},
      {"RGB", 2, 8, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
      {"grey with alpha", 4, 8, {10, 20, 30, 40}, {10, 10, 10, 20, 30, 30, 30, 40}},
      {"16-bit RGBA", 6, 16, samples16({0x1234, 0xffff, 0, 0x8000, 1, 2, 3, 0xffff}), {0x12, 0xff, 0, 0x80, 0, 0, 0, 0xff}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = pelmoran::decode_png(spng_file(2, 1, c.colour, c.depth, c.raw), kLimit);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, c.expected);
  }
}

TEST(Png, BrokenFilesAreRefused) {
  const Bytes good = *pelmoran::encode_png(pattern(4, 4));
  Bytes bad_crc = good;
  bad_crc[good.size() - 20] ^= 0xff;  // inside the IDAT data
  Bytes ihdr_second = png_header_only(4, 4);
  std::memcpy(ihdr_second.data() + 12, "IHDX", 4);
  const std::vector<std::pair<const char*, Bytes>> cases{
      {"empty", {}},
      {"signature only", Bytes(good.begin(), good.begin() + 8)},
      {"cut in the middle", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
      {"damaged data", bad_crc},
      {"no IHDR first", ihdr_second},
      {"no pixel data", png_header_only(4, 4)},
      {"width 0", png_header_only(0, 4)},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(pelmoran::decode_png(bytes, kLimit)) << name;
  EXPECT_FALSE(pelmoran::png_size(ihdr_second));
  EXPECT_FALSE(pelmoran::png_size(png_header_only(0, 4)));
}

TEST(Png, PixelLimitIsCheckedFromTheHeaderBeforeAnyAllocation) {
  // 64 bytes that claim 65535 × 65535 pixels (17 GB of RGBA).
  const Bytes huge = png_header_only(65535, 65535);
  test_support::AllocationProbe probe;
  EXPECT_FALSE(pelmoran::decode_png(huge, kLimit));
  EXPECT_LT(probe.largest(), 1u << 20);

  // The limit itself: width × height below it.
  EXPECT_TRUE(pelmoran::within_pixel_limit(7999, 5000, kLimit));
  EXPECT_FALSE(pelmoran::within_pixel_limit(8000, 5000, kLimit));
  EXPECT_FALSE(pelmoran::within_pixel_limit(0, 5, kLimit));
  EXPECT_FALSE(pelmoran::within_pixel_limit(uint64_t{1} << 32, 1, UINT64_MAX));  // no 32-bit wrap to 0
  auto small = pelmoran::encode_png(pattern(10, 10));
  EXPECT_TRUE(pelmoran::decode_png(*small, 101));
  EXPECT_FALSE(pelmoran::decode_png(*small, 100));
}

// A header that promises a large picture costs nothing until its data comes.
TEST(Png, NothingIsAllocatedForAPictureWithoutData) {
  for (auto [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{{6324, 6324}, {39'999'999, 1}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const Bytes header = png_header_only(w, h);
    ASSERT_EQ(header.size(), 45u);
    test_support::AllocationProbe probe;
    EXPECT_FALSE(pelmoran::decode_png(header, kLimit));
    EXPECT_LT(probe.largest(), 1u << 20);
  }
  // Data that stops after a few rows is refused too; the whole file decodes.
  const RgbaImage image = pattern(1000, 1000);
  const Bytes png = *pelmoran::encode_png(image, 1);
  EXPECT_FALSE(pelmoran::decode_png(Bytes(png.begin(), png.begin() + 2000), kLimit));
  auto back = pelmoran::decode_png(png, kLimit);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, image.pixels);
}

// However wide the picture, the writer's buffers stay small: a flat row of
// 4,000,000 pixels (16 MB) needs nothing near its size but the file itself.
TEST(Png, WidePicturesNeedNoBuffersOfTheirWidth) {
  const RgbaImage flat{4'000'000, 1, Bytes(16'000'000, 0x40)};
  test_support::AllocationProbe probe;
  auto png = pelmoran::encode_png(flat);
  EXPECT_LT(probe.largest(), flat.pixels.size() / 4);
  ASSERT_TRUE(png);
  auto back = pelmoran::decode_png(*png, kLimit);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, flat.pixels);
}

// ---- DIB --------------------------------------------------------------------

struct DibSpec {
  uint32_t header = 40;
  int32_t width = 0, height = 0;
  uint16_t bits = 32;
  uint32_t compression = 0;
  std::vector<uint32_t> masks;  // after a 40-byte header, or inside a V4/V5 header (R, G, B, A)
  Bytes rows;                   // as stored
};

void put32le(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

Bytes dib(const DibSpec& s) {
  const bool masks_after = s.header == 40 && !s.masks.empty();
  Bytes out(s.header + (masks_after ? 4 * s.masks.size() : 0));
  put32le(&out[0], s.header);
  put32le(&out[4], static_cast<uint32_t>(s.width));
  put32le(&out[8], static_cast<uint32_t>(s.height));
  out[12] = 1;
  out[14] = static_cast<uint8_t>(s.bits);
  put32le(&out[16], s.compression);
  for (size_t i = 0; i < s.masks.size(); ++i) put32le(&out[40 + 4 * i], s.masks[i]);
  out.insert(out.end(), s.rows.begin(), s.rows.end());
  return out;
}

TEST(Dib, LayoutsBecomeTopDownRgba) {
  struct Case {
    const char* name;
    DibSpec spec;
    Bytes expected;  // 2 × 2 RGBA, top row first
  };
  // Pixels: top-left red, top-right green, bottom-left blue, bottom-right white.
  const Case cases[] = {
      {"24-bit bottom-up, rows padded to 4 bytes",
       {40, 2, 2, 24, 0, {}, {0xff, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0xff, 0, 0xff, 0, 0, 0}},
       {0xff, 0, 0, 255, 0, 0xff, 0, 255, 0, 0, 0xff, 255, 0xff, 0xff, 0xff, 255}},
      {"24-bit top-down",
       {40, 2, -2, 24, 0, {}, {0, 0, 0xff, 0, 0xff, 0, 0, 0, 0xff, 0, 0, 0xff, 0xff, 0xff, 0, 0}},
       {0xff, 0, 0, 255, 0, 0xff, 0, 255, 0, 0, 0xff, 255, 0xff, 0xff, 0xff, 255}},
      {"32-bit with alpha 0 everywhere is opaque",
       {40, 2, -2, 32, 0, {}, {0, 0, 0xff, 0, 0, 0xff, 0, 0, 0xff, 0, 0, 0, 0xff, 0xff, 0xff, 0}},
       {0xff, 0, 0, 255, 0, 0xff, 0, 255, 0, 0, 0xff, 255, 0xff, 0xff, 0xff, 255}},
      {"32-bit keeps its alpha once any pixel has one",
       {40, 2, -2, 32, 0, {}, {0, 0, 0xff, 0x80, 0, 0xff, 0, 0, 0xff, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}},
       {0xff, 0, 0, 0x80, 0, 0xff, 0, 0, 0, 0, 0xff, 0, 0xff, 0xff, 0xff, 255}},
      {"bit fields after the header, red in the low byte",
       {40, 2, -2, 32, 3, {0x000000ff, 0x0000ff00, 0x00ff0000},
        {0xff, 0, 0, 0, 0, 0xff, 0, 0, 0, 0, 0xff, 0, 0xff, 0xff, 0xff, 0}},
       {0xff, 0, 0, 255, 0, 0xff, 0, 255, 0, 0, 0xff, 255, 0xff, 0xff, 0xff, 255}},
      {"5-6-5 style masks are scaled to 8 bits",
       {40, 2, -2, 32, 3, {0xf800, 0x07e0, 0x001f}, {0, 0xf8, 0, 0, 0xe0, 0x07, 0, 0, 0x1f, 0, 0, 0, 0xff, 0xff, 0, 0}},
       {0xff, 0, 0, 255, 0, 0xff, 0, 255, 0, 0, 0xff, 255, 0xff, 0xff, 0xff, 255}},
      {"V5 header with an alpha mask",
       {124, 2, 2, 32, 3, {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000},
        {0xff, 0, 0, 0x10, 0xff, 0xff, 0xff, 0x20, 0, 0, 0xff, 0x30, 0, 0xff, 0, 0x40}},
       {0xff, 0, 0, 0x30, 0, 0xff, 0, 0x40, 0, 0, 0xff, 0x10, 0xff, 0xff, 0xff, 0x20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = pelmoran::decode_dib(dib(c.spec), kLimit);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_EQ(image->pixels, c.expected);
  }
}

TEST(Dib, InconsistentHeadersAreRefused) {
  const DibSpec good{40, 2, 2, 24, 0, {}, Bytes(16)};
  ASSERT_TRUE(pelmoran::decode_dib(dib(good), kLimit));
  auto with = [&](auto change) {
    DibSpec s = good;
    change(s);
    return dib(s);
  };
  Bytes colours_past_end = dib(good);
  put32le(&colours_past_end[32], 1000);  // a colour table that is not there
  const std::vector<std::pair<const char*, Bytes>> cases{
      {"rows cut short", with([](DibSpec& s) { s.rows.resize(15); })},
      {"unknown header size", with([](DibSpec& s) { s.header = 64; })},
      {"8 bits per pixel", with([](DibSpec& s) { s.bits = 8; })},
      {"run-length compressed", with([](DibSpec& s) { s.compression = 1; })},
      {"24-bit bit fields", with([](DibSpec& s) { s.compression = 3; })},
      {"width 0", with([](DibSpec& s) { s.width = 0; })},
      {"negative width", with([](DibSpec& s) { s.width = -2; })},
      {"height INT32_MIN", with([](DibSpec& s) { s.height = INT32_MIN; })},
      {"colour table past the end", colours_past_end},
      {"shorter than a header", Bytes(39)},
      {"green mask 0", dib({40, 1, 1, 32, 3, {0x00ff0000, 0, 0x000000ff}, Bytes(4, 0xff)})},
      {"V5 red mask 0", dib({124, 1, 1, 32, 3, {0, 0x0000ff00, 0x000000ff, 0xff000000}, Bytes(4, 0xff)})},
      {"V4 blue mask 0", dib({108, 1, 1, 32, 3, {0x00ff0000, 0x0000ff00, 0, 0}, Bytes(4, 0xff)})},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(pelmoran::decode_dib(bytes, kLimit)) << name;
}

TEST(Dib, PixelLimitIsCheckedFromTheHeaderBeforeAnyAllocation) {
  const Bytes huge = dib({40, 65535, 65535, 32, 0, {}, Bytes(64)});
  test_support::AllocationProbe probe;
  EXPECT_FALSE(pelmoran::decode_dib(huge, kLimit));
  EXPECT_LT(probe.largest(), 1u << 20);
}

TEST(Dib, OwnV5EncodingRoundTrips) {
  const RgbaImage image = pattern(3, 5);
  const Bytes bytes = pelmoran::encode_dibv5(image);
  ASSERT_EQ(bytes.size(), 124u + 3 * 5 * 4);
  auto back = pelmoran::decode_dib(bytes, kLimit);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, image.pixels);
  EXPECT_TRUE(pelmoran::encode_dibv5(RgbaImage{2, 2, Bytes(3)}).empty());
}

}  // namespace
