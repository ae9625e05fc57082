// The capture path on a 4K screen: the copied BGRX pixels turned into RGBA in
// place, encoded once as PNG and wrapped in the data URL the editor loads;
// libpng at its default settings encodes the same frame for comparison.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/png.h"
#include "screen_frame.h"
#include "shot/capture.h"

namespace {

constexpr uint32_t kW = 3840, kH = 2160;

// The frame as the screen copy hands it over: B, G, R, X.
const std::vector<uint8_t>& bgrx_frame() {
  static const std::vector<uint8_t> frame = [] {
    auto image = bench::screen(kW, kH);
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
      std::swap(image.pixels[i], image.pixels[i + 2]);
      image.pixels[i + 3] = 0;
    }
    return image.pixels;
  }();
  return frame;
}

const std::vector<uint8_t>& rgba_frame() {
  static const std::vector<uint8_t> frame = [] {
    auto pixels = bgrx_frame();
    pelmoran::bgrx_to_rgba(pixels);
    return pixels;
  }();
  return frame;
}

void BM_CapturePath4K(benchmark::State& state) {
  std::vector<uint8_t> pixels(bgrx_frame().size());
  size_t png_bytes = 0, url_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(pixels.data(), bgrx_frame().data(), pixels.size());  // what the copy leaves
    state.ResumeTiming();
    pelmoran::bgrx_to_rgba(pixels);
    auto png = pelmoran::encode_png(kW, kH, pixels);
    const std::string url = pelmoran::png_data_url(*png);
    png_bytes = png->size();
    url_bytes = url.size();
    benchmark::DoNotOptimize(url.data());
  }
  state.counters["png_bytes"] = static_cast<double>(png_bytes);
  state.counters["url_bytes"] = static_cast<double>(url_bytes);
}
BENCHMARK(BM_CapturePath4K)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShotEncode4K(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    auto png = pelmoran::encode_png(kW, kH, rgba_frame());
    bytes = png->size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ShotEncode4K)->Unit(benchmark::kMillisecond)->UseRealTime();

void write_to_vector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// libpng with nothing set but the picture: its default compression and filters.
std::vector<uint8_t> libpng_default(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, write_to_vector, nullptr);
  png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_bytep> rows(kH);
  for (uint32_t y = 0; y < kH; ++y) rows[y] = const_cast<png_bytep>(rgba.data() + size_t{y} * kW * 4);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void BM_LibpngDefault4K(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) bytes = libpng_default(rgba_frame()).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LibpngDefault4K)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
