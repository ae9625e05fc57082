#include "base/png.h"

#include "base/png_deflate.h"

#include <libdeflate.h>
#include <spng.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

namespace pelmoran {

namespace {

constexpr std::array<uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint32_t kMaxSide = 0x7fffffff;  // PNG's limit on either side
// Ancillary chunks (text, profiles) that a clipboard PNG may carry are read
// up to this size each and in total; the pixel data is not bound by it.
constexpr size_t kMaxChunk = 16u << 20;

uint32_t read_be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void put_chunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t size) {
  put_be32(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  put_be32(out, libdeflate_crc32(0, out.data() + start, size + 4));
}

struct SpngFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

std::optional<PngSize> png_size(std::span<const uint8_t> png) {
  if (png.size() < 24) return std::nullopt;
  if (!std::equal(kSignature.begin(), kSignature.end(), png.begin())) return std::nullopt;
  const uint8_t* ihdr = png.data() + 8;
  if (read_be32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) return std::nullopt;
  PngSize size{read_be32(ihdr + 8), read_be32(ihdr + 12)};
  if (size.width == 0 || size.height == 0 || size.width > kMaxSide || size.height > kMaxSide) return std::nullopt;
  return size;
}

std::optional<RgbaImage> decode_png(std::span<const uint8_t> png, uint64_t pixel_limit) {
  auto size = png_size(png);
  if (!size || !within_pixel_limit(size->width, size->height, pixel_limit)) return std::nullopt;
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
  if (!ctx) return std::nullopt;
  if (spng_set_png_buffer(ctx.get(), png.data(), png.size()) != 0) return std::nullopt;
  if (spng_set_image_limits(ctx.get(), size->width, size->height) != 0) return std::nullopt;
  if (spng_set_chunk_limits(ctx.get(), kMaxChunk, kMaxChunk) != 0) return std::nullopt;
  size_t bytes = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &bytes) != 0) return std::nullopt;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return std::nullopt;
  if (ihdr.width != size->width || ihdr.height != size->height) return std::nullopt;
  if (bytes != uint64_t{ihdr.width} * ihdr.height * 4) return std::nullopt;
  // Row by row, the picture growing with its rows: a header whose data is
  // missing or broken costs little. Interlaced pictures come in passes, each
  // row's pixels of a pass written into that row.
  if (spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0) {
    return std::nullopt;
  }
  const size_t row = size_t{ihdr.width} * 4;
  try {
    RgbaImage image{ihdr.width, ihdr.height, {}};
    int status = 0;
    do {
      spng_row_info info{};
      if (spng_get_row_info(ctx.get(), &info) != 0 || info.row_num >= ihdr.height) return std::nullopt;
      const size_t end = (size_t{info.row_num} + 1) * row;
      if (image.pixels.size() < end) image.pixels.resize(end);
      status = spng_decode_row(ctx.get(), image.pixels.data() + size_t{info.row_num} * row, row);
      // The first row shows that there is data: room for the rest at once.
      if (status == 0 && image.pixels.capacity() < bytes) image.pixels.reserve(bytes);
    } while (status == 0);
    if (status != SPNG_EOI) return std::nullopt;
    image.pixels.resize(bytes);
    return image;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> encode_png(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                                               int level) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
  const uint64_t row = uint64_t{width} * 4;
  if (rgba.size() != row * height) return std::nullopt;
  try {
    std::vector<uint8_t> png(kSignature.begin(), kSignature.end());
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, not interlaced
    put_chunk(png, "IHDR", ihdr.data(), ihdr.size());
    // The stream is written where the first IDAT's data goes.
    const size_t chunk_at = png.size();
    png.resize(chunk_at + 8);
    if (level == kPngFast) {
      png.reserve(chunk_at + 64 + rgba.size() / 8);  // address space only: the pages are touched as written
      deflate_png_rows(png, width, height, rgba);
    } else {
      std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(level));
      if (!compressor) return std::nullopt;
      // Every row with the Sub filter: each byte minus the one a pixel before.
      std::vector<uint8_t> filtered((row + 1) * height);
      uint8_t* out = filtered.data();
      const uint8_t* in = rgba.data();
      for (uint32_t y = 0; y < height; ++y) {
        *out++ = 1;
        std::memcpy(out, in, 4);
        for (uint64_t i = 4; i < row; ++i) out[i] = static_cast<uint8_t>(in[i] - in[i - 4]);
        out += row;
        in += row;
      }
      png.resize(chunk_at + 8 + libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
      const size_t packed = libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(),
                                                     png.data() + chunk_at + 8, png.size() - chunk_at - 8);
      if (packed == 0) return std::nullopt;
      png.resize(chunk_at + 8 + packed);
    }
    const size_t packed = png.size() - chunk_at - 8;
    // A chunk holds at most 2^31 - 1 bytes: a larger stream spans several.
    constexpr size_t kMaxIdat = 1u << 30;
    if (packed <= kMaxIdat) {
      std::vector<uint8_t> length;
      put_be32(length, static_cast<uint32_t>(packed));
      std::copy(length.begin(), length.end(), png.begin() + chunk_at);
      std::memcpy(png.data() + chunk_at + 4, "IDAT", 4);
      put_be32(png, libdeflate_crc32(0, png.data() + chunk_at + 4, packed + 4));
    } else {
      std::vector<uint8_t> stream(png.begin() + chunk_at + 8, png.end());
      png.resize(chunk_at);
      for (size_t at = 0; at < packed; at += kMaxIdat) {
        put_chunk(png, "IDAT", stream.data() + at, std::min(kMaxIdat, packed - at));
      }
    }
    put_chunk(png, "IEND", nullptr, 0);
    return png;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace pelmoran
