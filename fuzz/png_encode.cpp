// The program's PNG writer, both coders: libspng reads back the same pixels.
// Widths past 16,384 pixels take the path that codes rows in pieces.
#include <fuzzer/FuzzedDataProvider.h>
#include <spng.h>

#include <memory>
#include <vector>

#include "base/png.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool wide = in.ConsumeBool();
  const uint32_t w = wide ? in.ConsumeIntegralInRange<uint32_t>(16380, 20000) : in.ConsumeIntegralInRange<uint32_t>(1, 300);
  const uint32_t h = wide ? in.ConsumeIntegralInRange<uint32_t>(1, 3) : in.ConsumeIntegralInRange<uint32_t>(1, 64);
  const int level = in.PickValueInArray({pelmoran::kPngFast, 1, 6, 12});
  const std::vector<uint8_t> seed = in.ConsumeRemainingBytes<uint8_t>();
  std::vector<uint8_t> rgba(uint64_t{w} * h * 4);
  // The input repeated, each round shifted a little: runs, repeats and noise.
  for (size_t i = 0; i < rgba.size() && !seed.empty(); ++i) {
    rgba[i] = static_cast<uint8_t>(seed[i % seed.size()] + i / seed.size() / 7);
  }
  const auto png = pelmoran::encode_png(w, h, rgba, level);
  FUZZ_CHECK(png);
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  spng_set_png_buffer(ctx.get(), png->data(), png->size());
  size_t bytes = 0;
  FUZZ_CHECK(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &bytes) == 0 && bytes == rgba.size());
  std::vector<uint8_t> back(bytes);
  FUZZ_CHECK(spng_decode_image(ctx.get(), back.data(), bytes, SPNG_FMT_RGBA8, 0) == 0);
  FUZZ_CHECK(back == rgba);
  return 0;
}
