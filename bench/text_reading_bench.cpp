// Reading screen text as the capture editor does: a region of two or three
// lines drawn at 12 px, prepared and read by Tesseract (Turkish and English
// data), end to end.
#include <benchmark/benchmark.h>

#include "platform/linux/tesseract_ocr.h"
#include "rendered_text.h"
#include "shot/shot_commands.h"
#include "shot/text_picture.h"

namespace {

void read_region(benchmark::State& state, const char* text) {
  const auto picture = layer::render_text(text, "DejaVu Sans", 12);
  platform::linux_desktop::TesseractRecognizer reader;
  for (auto _ : state) {
    const auto prepared = pelmoran::prepare_text_picture(
        picture.rgba, picture.width, {0, 0, picture.width, picture.height}, reader.max_dimension());
    auto lines = reader.recognize(prepared.bgra, prepared.width, prepared.height, "tr");
    if (!lines) state.SkipWithError(lines.error().c_str());
    benchmark::DoNotOptimize(lines);
  }
  state.SetLabel(std::to_string(picture.width) + "x" + std::to_string(picture.height));
}

BENCHMARK_CAPTURE(read_region, two_lines, "Invoice total: $1,299.99 due 2025-03-14\nQuiet harbour 2047, İzmir")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_region, three_long_lines,
                  "The quick brown fox jumps over the lazy dog near the river bank at 09:41\n"
                  "Invoice #4521 total 1.284,50 TL paid on 14.03.2025 by Çağrı Gündoğdu\n"
                  "Kısa süreli iş ilanı: başvurular 2026-12-15 tarihine kadar açıktır")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
