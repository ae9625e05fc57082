// PNG files: the size from the header, and the decoder against libspng's own
// one-step decoding of the same file.
#include <spng.h>

#include <memory>
#include <vector>

#include "base/png.h"
#include "fuzz.h"

namespace {
constexpr uint64_t kLimit = 1u << 20;

// Decodes the whole file in one libspng call to 8-bit RGBA with tRNS transparency applied, for
// comparison with decode_png. The image limits are the header's own width and height, so libspng
// refuses nothing that the header allows. Any libspng error in sizing or decoding gives nullopt.
std::optional<std::vector<uint8_t>> spng_whole(const uint8_t* data, size_t size, uint32_t w, uint32_t h) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  spng_set_png_buffer(ctx.get(), data, size);
  spng_set_image_limits(ctx.get(), w, h);
  spng_set_chunk_limits(ctx.get(), 16u << 20, 16u << 20);
  size_t bytes = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &bytes) != 0) return std::nullopt;
  std::vector<uint8_t> out(bytes);
  if (spng_decode_image(ctx.get(), out.data(), bytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) return std::nullopt;
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const auto header = pelmoran::png_size(bytes);
  const auto image = pelmoran::decode_png(bytes, kLimit);
  // A file whose header does not read never decodes.
  if (!header) {
    FUZZ_CHECK(!image);
    return 0;
  }
  if (image) {
    FUZZ_CHECK(image->width == header->width && image->height == header->height);
    FUZZ_CHECK(image->pixels.size() == uint64_t{image->width} * image->height * 4);
  }
  // Past the pixel limit the decoder must refuse the file, so libspng is only asked about files
  // that are within it.
  if (!pelmoran::within_pixel_limit(header->width, header->height, kLimit)) {
    FUZZ_CHECK(!image);
    return 0;
  }
  const auto whole = spng_whole(data, size, header->width, header->height);
  // Both decoders succeed or fail together, and on success they give the same bytes.
  FUZZ_CHECK(bool(whole) == bool(image));
  if (image) FUZZ_CHECK(*whole == image->pixels);
  return 0;
}
