// The embedded pages decode with the brotli decoder built for Windows, and
// the PNG and deflate libraries of the Windows build work.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <spng.h>

#include <memory>
#include <string>

#include "host/assets.h"

namespace {

TEST(EmbeddedAssetsTest, IndexPageAndMascotDecode) {
  auto index = host::find_asset("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->mime, "text/html");
  EXPECT_NE(index->bytes.find("<html"), std::string::npos);

  auto png = host::find_asset("/quab.png");
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->mime, "image/png");
  // Compares against the eight-byte PNG signature, which shows the bytes were decoded and not left
  // compressed.
  EXPECT_EQ(png->bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  EXPECT_FALSE(host::find_asset("/missing.html").has_value());
  EXPECT_FALSE(host::page_interface_script().empty());
}

TEST(ImageLibrariesTest, SpngDecodesTheMascot) {
  auto png = host::find_asset("/quab.png");
  ASSERT_TRUE(png.has_value());
  // The deleter frees the context on every early ASSERT return as well.
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
  ASSERT_EQ(spng_set_png_buffer(ctx.get(), png->bytes.data(), png->bytes.size()), 0);
  spng_ihdr header{};
  ASSERT_EQ(spng_get_ihdr(ctx.get(), &header), 0);
  EXPECT_EQ(header.width, 256u);
  EXPECT_EQ(header.height, 256u);
  size_t size = 0;
  // For a 256 by 256 image in RGBA8, the size reported is 256 × 256 × 4 = 262,144 bytes.
  ASSERT_EQ(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size), 0);
  std::string pixels(size, '\0');
  EXPECT_EQ(spng_decode_image(ctx.get(), pixels.data(), size, SPNG_FMT_RGBA8, 0), 0);
}

TEST(ImageLibrariesTest, LibdeflateRoundTripsZlib) {
  const std::string input(100000, 'q');
  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
      libdeflate_alloc_compressor(6), &libdeflate_free_compressor);
  // The bound is the worst-case output size. A zlib_compress result of 0, meaning the output did
  // not fit, then means failure rather than a buffer that was too small.
  std::string packed(libdeflate_zlib_compress_bound(compressor.get(), input.size()), '\0');
  const size_t n = libdeflate_zlib_compress(compressor.get(), input.data(), input.size(), packed.data(), packed.size());
  ASSERT_GT(n, 0u);
  // 100,000 repeated bytes must pack below 10,000, so real compression happened.
  EXPECT_LT(n, input.size() / 10);

  std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  std::string output(input.size(), '\0');
  size_t out_n = 0;
  // The output buffer is sized to the original length, and out_n reports how many bytes were
  // actually written.
  ASSERT_EQ(libdeflate_zlib_decompress(decompressor.get(), packed.data(), n, output.data(), output.size(), &out_n),
            LIBDEFLATE_SUCCESS);
  EXPECT_EQ(out_n, input.size());
  EXPECT_EQ(output, input);
}

}  // namespace
